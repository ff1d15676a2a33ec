#include "Stratavue/App/SymbolIcon.h"

#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace stratavue {

QIcon symbolIcon(QStringView symbolName)
{
    const QString path = QStringLiteral(":/stratavue/icons/symbols/%1.svg").arg(symbolName);
    if (!QFile::exists(path))
        return {};
    return QIcon(path);
}

QPixmap symbolPixmap(QStringView symbolName, QSize size, const QColor& colour, qreal devicePixelRatio)
{
    QFile file(QStringLiteral(":/stratavue/icons/symbols/%1.svg").arg(symbolName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The symbols are drawn in one ink; white marks inside filled shapes stay white.
    QByteArray svg = file.readAll();
    svg.replace("#4a4a4a", colour.name(QColor::HexRgb).toLatin1());
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(size * devicePixelRatio);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace stratavue
