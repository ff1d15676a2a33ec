/*
 * Builds a separator from a plain frame whose colour comes from the shared tones.
 */
#include "Stratavue/Components/Divider.h"

#include "Stratavue/Components/ToneRole.h"

#include <QFrame>

namespace stratavue {

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    // A plain frame line is drawn in WindowText, which is why that role is recoloured below; a
    // sunken one would use the shading roles.
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, tone(ToneRole::hairline, palette));
    line->setPalette(palette);
    return line;
}

} // namespace stratavue
