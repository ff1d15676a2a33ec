/*
 * Shows a colour as the icon of a tool button and lets the user change it in a colour dialog. A
 * click opens the dialog; accepting stores the colour, repaints the icon and then emits
 * colorChosen. At most one dialog is open at a time.
 */
#include "Stratavue/Inspector/ColorWell.h"

#include "Stratavue/Components/ToneRole.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace stratavue {

ColorWell::ColorWell(const QColor& color, QWidget* parent) : QToolButton(parent), color_(color)
{
    setIconSize(QSize(36, 16));
    setAutoRaise(false);
    paintSwatch();
    connect(this, &QToolButton::clicked, this, &ColorWell::choose);
}

void ColorWell::setColor(const QColor& color)
{
    if (color_ == color) {
        return;
    }
    color_ = color;
    paintSwatch();
}

void ColorWell::choose()
{
    // The dialog deletes itself on closing, which resets this QPointer to null; a set pointer
    // therefore means it still exists, and it is brought forward instead of opening a second one.
    if (dialog_) {
        dialog_->raise();
        return;
    }
    auto* dialog = new QColorDialog(color_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setWindowTitle(accessibleName());
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
        if (!chosen.isValid()) {
            return;
        }
        // No opacity is offered; the colour is always opaque.
        QColor opaque = chosen.toRgb();
        opaque.setAlphaF(1.0f);
        setColor(opaque);
        emit colorChosen(opaque);
    });
    dialog_ = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

void ColorWell::paintSwatch()
{
    // Sized in device pixels but drawn in logical points: at a ratio of 2, the 36 by 16 icon gets
    // 72 by 32 pixels.
    QPixmap pixmap(iconSize() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tone(ToneRole::tertiary, palette()), 1.0));
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(0.5, 0.5, iconSize().width() - 1.0, iconSize().height() - 1.0), 3.0, 3.0);
    // The painter must release the pixmap before the icon takes it.
    painter.end();
    setIcon(QIcon(pixmap));
}

} // namespace stratavue
