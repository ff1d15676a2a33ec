/*
 * Answers a single style hint itself and leaves the others to the proxied style.
 */
#include "Stratavue/Comparison/JumpingSliderStyle.h"

namespace stratavue {

// QProxyStyle starts without a base style here and so follows the application's; a widget does not
// own its style, hence the parent.
JumpingSliderStyle::JumpingSliderStyle(QObject* owner) : QProxyStyle() { setParent(owner); }

int JumpingSliderStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace stratavue
