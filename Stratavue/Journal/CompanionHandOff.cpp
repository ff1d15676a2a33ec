#include "Stratavue/Journal/CompanionHandOff.h"

#include "Stratavue/Desktop/DesktopEntry.h"
#include "Stratavue/Slicing/SlicerBridge.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QUrlQuery>

#include <cmath>

namespace stratavue::CompanionHandOff {

std::optional<std::int64_t> wholeGrams(double grams)
{
    // Beyond ±2^63 a rounded double no longer converts; 9e18 keeps a margin below it.
    if (!std::isfinite(grams) || std::abs(grams) >= 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(std::round(grams));
}

FilamentInfo::Material materialFromLabel(const QString& label)
{
    return materialFromString(label.toStdString()).value_or(FilamentInfo::Material::unknown);
}

std::optional<QUrl> consumeURL(std::int64_t grams, FilamentInfo::Material material)
{
    return consumeURL(grams, QString::fromUtf8(toString(material)));
}

std::optional<QUrl> consumeURL(std::int64_t grams, const QString& materialLabel)
{
    if (grams < 1)
        return std::nullopt;
    QUrlQuery query;
    // Each value is percent-encoded (UTF-8) before QUrlQuery sees it, so that "&", "=", "#", "+"
    // or "%" in it never read as query syntax; "?", "/", ":" and "@" may stand in a query as they
    // are ("material=?").
    const auto value = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("?/:@")));
    };
    query.addQueryItem(QStringLiteral("grams"), QString::number(grams));
    query.addQueryItem(QStringLiteral("material"), value(materialLabel));
    QUrl url;
    url.setScheme(scheme.toString());
    url.setHost(QStringLiteral("consume"));
    url.setQuery(query);
    return url;
}

bool isInstalled(const QStringList& applicationFolders)
{
    const QString handler = QStringLiteral("x-scheme-handler/") + scheme.toString();
    QSet<QString> seen; // desktop file ids: the first folder that has one decides for it
    for (const QString& folder : applicationFolders) {
        const QDir root(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto entry = DesktopEntry::read(path);
            if (entry && !entry->hidden && entry->mimeTypes.contains(handler))
                return true;
        }
    }
    return false;
}

bool isInstalled() { return isInstalled(SlicerBridge::defaultApplicationFolders()); }

bool open(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace stratavue::CompanionHandOff
