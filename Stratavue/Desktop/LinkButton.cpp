/*
 * Restyles a flat push button as a link and hands each click to openWebLinkOrShowAddress().
 */
#include "Stratavue/Desktop/LinkButton.h"

#include <QPalette>

namespace stratavue {

LinkButton::LinkButton(const QString& title, QUrl url, LinkOpener opener, QWidget* parent)
    : QPushButton(title, parent), url_(std::move(url)), opener_(std::move(opener))
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(url_.toString());
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, colours.color(QPalette::Link));
    setPalette(colours);
    // window() is asked at click time, so a button reparented after construction still passes its
    // current window.
    connect(this, &QPushButton::clicked, this, [this] { openWebLinkOrShowAddress(url_, opener_, window()); });
}

} // namespace stratavue
