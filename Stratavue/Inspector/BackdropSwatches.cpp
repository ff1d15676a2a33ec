/*
 * Shows the studio's backdrop colours as a row of checkable discs and reports the one clicked. A
 * click passes through setSelection(), which sets the check state of each button, and only then is
 * the colour emitted. Buttons, colours and names are matched by position alone, so the name table
 * here must keep the order of StudioStyle::backdropSwatches().
 */
#include "Stratavue/Inspector/BackdropSwatches.h"

#include "GcodeRender/StudioStyle.h"
#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include <array>

namespace stratavue {

namespace {

// A 22-point disc inside a 3-point margin; a 2-point accent ring when checked.
class SwatchButton final : public QAbstractButton {
public:
    SwatchButton(const RenderColor& color, QWidget* parent) : QAbstractButton(parent), color_(toQColor(color))
    {
        setCheckable(true);
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, but a click does not take the focus from another widget.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1-point pen straddles the edge, so the 21-point ellipse at 3.5 paints from 3 to 25:
        // 22 points wide in a widget of 28.
        const QRectF disc(3.5, 3.5, 21.0, 21.0);
        painter.setPen(QPen(tone(ToneRole::tertiary, palette()), 1.0));
        painter.setBrush(color_);
        painter.drawEllipse(disc);
        if (isChecked()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
            painter.setBrush(Qt::NoBrush);
            // With its 2-point pen this ring covers 0 to 28, just inside the widget, and its inner
            // edge at 2 leaves a 1-point gap before the disc.
            painter.drawEllipse(QRectF(1.0, 1.0, 26.0, 26.0));
        }
    }

private:
    QColor color_;
};

} // namespace

std::optional<int> BackdropSwatches::selectedIndex(const RenderColor& color)
{
    const auto& swatches = StudioStyle::backdropSwatches();
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        // Exact comparison: a custom colour that is merely close selects nothing. Of equal
        // swatches the first would win.
        if (swatches[i] == color) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

QString BackdropSwatches::name(int index)
{
    // Holds functions, not texts, so that each call of name() asks for the text anew.
    static const std::array<QString (*)(), 6> names{
        &AppStrings::backdropNightBlue, &AppStrings::backdropSoftBlack, &AppStrings::backdropDeepGreen,
        &AppStrings::backdropRaspberry, &AppStrings::backdropEcru,      &AppStrings::backdropPetrolBlue,
    };
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) {
        return AppStrings::studioBackdropColor();
    }
    return names[static_cast<std::size_t>(index)]();
}

BackdropSwatches::BackdropSwatches(const RenderColor& selection, QWidget* parent)
    : QWidget(parent), selection_(selection)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const auto& colors = StudioStyle::backdropSwatches();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        auto* button = new SwatchButton(colors[i], this);
        // Tooltips can be read as rich text, hence the escaping; the accessible name is plain text
        // and stays as it is.
        button->setToolTip(name(static_cast<int>(i)).toHtmlEscaped());
        button->setAccessibleName(name(static_cast<int>(i)));
        const RenderColor color = colors[i];
        connect(button, &QAbstractButton::clicked, this, [this, color] {
            // Qt has already toggled the button when this runs. Without this call, a click on the
            // selected swatch would leave it unchecked.
            setSelection(color);
            emit colorChosen(color);
        });
        swatches_.push_back(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    setSelection(selection);
}

// Emits no colorChosen: setChecked() does not raise clicked, the signal the buttons are connected
// to. So it can also show a colour chosen elsewhere.
void BackdropSwatches::setSelection(const RenderColor& color)
{
    selection_ = color;
    const auto selected = selectedIndex(color);
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        // Without a match every button is unchecked, while selection_ still keeps the colour.
        swatches_[i]->setChecked(selected && static_cast<std::size_t>(*selected) == i);
    }
}

QAbstractButton* BackdropSwatches::swatch(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= swatches_.size()) {
        return nullptr;
    }
    return swatches_[static_cast<std::size_t>(index)];
}

} // namespace stratavue
