#include "Stratavue/Welcome/TintedSymbol.h"

#include "Stratavue/App/SymbolIcon.h"

#include <QIcon>
#include <QPainter>

namespace stratavue {

QPixmap tintedSymbol(QStringView symbolName, int size, const QColor& colour, qreal devicePixelRatio)
{
    const QIcon icon = symbolIcon(symbolName);
    if (icon.isNull())
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
    if (pixmap.isNull())
        return {};
    // The symbols are drawn in one grey: keep their shape, take the colour.
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    painter.end();
    return pixmap;
}

} // namespace stratavue
