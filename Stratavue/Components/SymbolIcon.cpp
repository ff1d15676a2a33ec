/*
 * Finds symbols among the SVG files compiled into the library and draws them in a chosen ink.
 * Icons in a given colour are put together from symbolPixmap(), which looks in the shared pixmap
 * cache before it reads, recolours and renders a file. An unknown name ends as a null pixmap or
 * icon.
 */
#include "Stratavue/Components/SymbolIcon.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPalette>
#include <QPixmapCache>

// Resources of a static library are registered by hand, from the global namespace.
static void registerStratavueResources() { Q_INIT_RESOURCE(stratavue); }

namespace stratavue {

void registerIconResources()
{
    // A static local is initialised once, so later calls cost no more than a check.
    static const bool registered = (registerStratavueResources(), true);
    (void)registered;
}

QIcon symbolIcon(QStringView symbolName)
{
    registerIconResources();
    const QString path = QStringLiteral(":/stratavue/icons/symbols/%1.svg").arg(symbolName);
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
    // The key holds everything the drawing depends on; without one part, a pixmap of the wrong
    // size or ink could come back.
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    registerIconResources();
    QFile file(QStringLiteral(":/stratavue/icons/symbols/%1.svg").arg(symbolName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The symbols are drawn in one ink; white marks inside filled shapes stay white.
    QByteArray svg = file.readAll();
    // The ink goes in as #rrggbb, so its alpha is lost: #80ff0000 draws as solid #ff0000.
    svg.replace("#4a4a4a", colour.name(QColor::HexRgb).toLatin1());
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    // A size of 16 × 16 at ratio 2 renders 32 × 32 pixels; setDevicePixelRatio() below makes them
    // count as 16 × 16 again.
    reader.setScaledSize(size * devicePixelRatio);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon symbolIcon(QStringView symbolName, const QColor& colour, int size)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(symbolPixmap(symbolName, QSize(size, size), colour, ratio));
    return icon;
}

QIcon buttonSymbolIcon(QStringView symbolName)
{
    // The colours are taken now: after a change of palette the icon has to be built again.
    const QPalette palette = QGuiApplication::palette();
    const QColor enabled = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        icon.addPixmap(symbolPixmap(symbolName, QSize(size, size), enabled), QIcon::Normal);
        icon.addPixmap(symbolPixmap(symbolName, QSize(size, size), disabled), QIcon::Disabled);
    }
    return icon;
}

} // namespace stratavue
