#pragma once

#include <QLocale>

class QCoreApplication;
class QProcessEnvironment;

namespace stratavue {

// The locale numbers, money and dates are written in: the system's, except that a system
// locale naming no language (C or POSIX, the default of minimal systems) gives French, the
// language of every text around them, so "1 000 g" never reads as one gram.
QLocale interfaceLocale(const QLocale& system = QLocale::system());

// Loads Qt's own French texts (standard dialogs, buttons, command-line help) into the
// application, since the whole interface is French; returns whether they were found.
bool installQtTranslations(QCoreApplication& application);

// Whether the desktop platform Qt will pick can reach a display: a platform named in
// QT_QPA_PLATFORM that needs none (offscreen, minimal…) always can; X11 and Wayland need
// DISPLAY or WAYLAND_DISPLAY.
bool hasDisplay(const QProcessEnvironment& environment);

} // namespace stratavue
