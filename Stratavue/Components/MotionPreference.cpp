/*
 * Reads the desktop's general effects switch through Qt and inverts it.
 */
#include "Stratavue/Components/MotionPreference.h"

#include <QApplication>

namespace stratavue {

bool desktopReducesMotion() { return !QApplication::isEffectEnabled(Qt::UI_General); }

} // namespace stratavue
