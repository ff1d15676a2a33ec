/*
 * Settles the language side of start-up and tells from environment variables whether a display can
 * be reached. The three functions share no state. The caller installs the locale that the first
 * one returns.
 */
#include "Stratavue/App/AppLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QTranslator>

namespace stratavue {

QLocale interfaceLocale(const QLocale& system)
{
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::French, QLocale::France);
    return system;
}

bool installQtTranslations(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt builds the file names to try from these parts, such as qtbase_fr.qm.
    if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool hasDisplay(const QProcessEnvironment& environment)
{
    // What follows the first colon is platform options: "xcb:opt" gives "xcb". An unset variable
    // gives an empty string.
    const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM")).section(QLatin1Char(':'), 0, 0);
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (platform.isEmpty())
        return x11 || wayland;
    if (platform == QLatin1String("xcb"))
        return x11;
    if (platform.startsWith(QLatin1String("wayland")))
        return wayland;
    return true;
}

} // namespace stratavue
