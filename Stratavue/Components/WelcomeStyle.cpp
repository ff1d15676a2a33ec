/*
 * Derives the welcome window's colours and fonts from the palette and font passed in. The text and
 * fill colours are blends of the window and text colours, opaque as long as those two are.
 */
#include "Stratavue/Components/WelcomeStyle.h"

#include "Stratavue/Components/FontScaling.h"

#include <QPushButton>

namespace stratavue::WelcomeStyle {

QColor mixed(const QColor& from, const QColor& to, qreal amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * amount));
}

QColor secondaryText(const QPalette& palette)
{
    // A white window and black text give 1 + (0 − 1) × 0.62 = 0.38 in each channel.
    return mixed(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.62);
}

QColor tertiaryText(const QPalette& palette)
{
    return mixed(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.38);
}

QColor secondaryFill(const QPalette& palette)
{
    return mixed(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.05);
}

QColor tint(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight)
{
    // The qualified name is needed: plain scaledFont(base, factor) would find this very function
    // through its default weight and recurse without end.
    QFont font = stratavue::scaledFont(base, factor);
    font.setWeight(weight);
    return font;
}

void makeProminent(QPushButton* button)
{
    QPalette colours = button->palette();
    // The disabled group is left out, so a disabled button keeps its usual colours; the inactive
    // one keeps the accent while another window is active.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Button, colours.color(group, QPalette::Highlight));
        colours.setColor(group, QPalette::ButtonText, colours.color(group, QPalette::HighlightedText));
    }
    button->setPalette(colours);
    button->setDefault(true);
}

} // namespace stratavue::WelcomeStyle
