/*
 * Turns a symbol name into an icon or a coloured pixmap, both from the SVG files in the
 * application's resources. The pixmap path looks in Qt's shared pixmap cache first, and recolours
 * and renders the SVG only on a miss. Failures give a null result and are not cached.
 */
#include "Stratavue/App/SymbolIcon.h"

#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmapCache>

namespace stratavue {

QIcon symbolIcon(QStringView symbolName)
{
    const QString path = QStringLiteral(":/stratavue/icons/symbols/%1.svg").arg(symbolName);
    // A QIcon built from a path does not report a missing file, so this check is what makes an
    // unknown name give a null icon.
    if (!QFile::exists(path))
        return {};
    return QIcon(path);
}

QPixmap symbolPixmap(QStringView symbolName, QSize size, const QColor& colour, qreal devicePixelRatio)
{
    // Lists draw the same few symbols over and over: keep the drawn pixmaps.
    const QString key = QStringLiteral("symbol:%1:%2x%3:%4:%5")
                            .arg(symbolName)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(colour.name(QColor::HexArgb))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QFile file(QStringLiteral(":/stratavue/icons/symbols/%1.svg").arg(symbolName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The symbols are drawn in one ink; white marks inside filled shapes stay white.
    QByteArray svg = file.readAll();
    svg.replace("#4a4a4a", colour.name(QColor::HexRgb).toLatin1());
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    // Renders in device pixels: 16x16 at ratio 2 is drawn as 32x32, and setting the ratio on the
    // pixmap below makes it show as 16x16 again.
    reader.setScaledSize(size * devicePixelRatio);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace stratavue
