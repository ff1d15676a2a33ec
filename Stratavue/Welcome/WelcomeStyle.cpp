/*
 * Derives the welcome area's colours and fonts from the palette and font passed in, so that they
 * follow the current theme.
 */
#include "Stratavue/Welcome/WelcomeStyle.h"

#include <QPushButton>

namespace stratavue::WelcomeStyle {

namespace {

// Weighs each channel by `amount`: black over white at 0.62 gives 0 * 0.62 + 1 * 0.38 = 0.38, a
// dark grey. Alpha is not mixed; the result is opaque.
QColor blended(const QColor& over, const QColor& under, qreal amount)
{
    return QColor::fromRgbF(float(over.redF() * amount + under.redF() * (1 - amount)),
                            float(over.greenF() * amount + under.greenF() * (1 - amount)),
                            float(over.blueF() * amount + under.blueF() * (1 - amount)));
}

} // namespace

QColor secondaryText(const QPalette& palette)
{
    return blended(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.62);
}

QColor tertiaryText(const QPalette& palette)
{
    return blended(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.38);
}

QColor secondaryFill(const QPalette& palette)
{
    return blended(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.05);
}

QColor tint(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setWeight(weight);
    return font;
}

void makeProminent(QPushButton* button)
{
    QPalette colours = button->palette();
    // The disabled group is left out, so a disabled button keeps its greyed colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Button, colours.color(group, QPalette::Highlight));
        colours.setColor(group, QPalette::ButtonText, colours.color(group, QPalette::HighlightedText));
    }
    button->setPalette(colours);
    button->setDefault(true);
}

} // namespace stratavue::WelcomeStyle
