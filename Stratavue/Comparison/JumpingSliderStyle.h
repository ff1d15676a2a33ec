#pragma once

#include <QProxyStyle>

namespace stratavue {

// The style of a position slider that jumps to where the groove is clicked, as the document's
// timeline does, instead of moving one page towards it; the drag goes on from there. Every
// other answer is the application style's.
class JumpingSliderStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Owned by `owner`, the slider it styles.
    explicit JumpingSliderStyle(QObject* owner);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace stratavue
