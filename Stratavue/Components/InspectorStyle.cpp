/*
 * Derives fonts by scaling the base font, and tones by thinning the widget's own text colour, so
 * both follow the font and palette in force at the call. The section title stacks these steps: a
 * plain label, then the secondary tone, then the caption font.
 */
#include "Stratavue/Components/InspectorStyle.h"

#include "Stratavue/Components/FontScaling.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace stratavue::InspectorStyle {

QFont calloutFont(const QFont& base) { return scaledFont(base, 0.95); }

QFont captionFont(const QFont& base, bool semibold)
{
    QFont font = scaledFont(base, 0.85);
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

void makeSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    QColor tone = palette.color(QPalette::WindowText);
    // The opacity is set, not multiplied, so a second call on the same widget leaves the tone as
    // it is.
    tone.setAlphaF(0.62f);
    palette.setColor(QPalette::WindowText, tone);
    // Labels draw in WindowText, while item views and text fields use Text; setting both lets one
    // call serve either kind.
    palette.setColor(QPalette::Text, tone);
    widget->setPalette(palette);
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    makeSecondary(label);
    return label;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    QLabel* label = secondaryLabel(text, parent);
    // Scaled from the label's own font, so a 10 point label gets an 8.5 point title.
    label->setFont(captionFont(label->font(), true));
    // Room above the cap height: the accent of a capital ("Éclairage") is drawn whole.
    label->setContentsMargins(0, 2, 0, 0);
    return label;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain line is drawn in WindowText, the role thinned below.
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    QColor tone = palette.color(QPalette::WindowText);
    tone.setAlphaF(0.15f);
    palette.setColor(QPalette::WindowText, tone);
    line->setPalette(palette);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

} // namespace stratavue::InspectorStyle
