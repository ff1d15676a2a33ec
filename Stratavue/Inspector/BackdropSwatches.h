#pragma once

#include "GcodeRender/RenderColor.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;

namespace stratavue {

// The six ready-made backdrop colours as round buttons; the one equal to the selection wears a
// ring. `colorChosen` carries a click. GUI thread.
class BackdropSwatches final : public QWidget {
    Q_OBJECT

public:
    // The swatch exactly equal to the colour (all four components), if any. Pure.
    static std::optional<int> selectedIndex(const RenderColor& color);
    // The swatch's name by position; the backdrop-colour text past the six.
    static QString name(int index);

    explicit BackdropSwatches(const RenderColor& selection, QWidget* parent = nullptr);

    const RenderColor& selection() const { return selection_; }
    void setSelection(const RenderColor& color);
    QAbstractButton* swatch(int index) const;

signals:
    void colorChosen(const stratavue::RenderColor& color);

private:
    RenderColor selection_;
    std::vector<QAbstractButton*> swatches_;
};

} // namespace stratavue
