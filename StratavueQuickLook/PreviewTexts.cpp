/*
 * Puts the count, without digit grouping, into a fixed French pattern: 12000 gives "12000
 * couches".
 */
#include "StratavueQuickLook/PreviewTexts.h"

namespace stratavue::PreviewTexts {

QString layerCount(std::int64_t count)
{
    // Key "previewLayerCount".
    QString text = QStringLiteral("%lld couches");
    return text.replace(QStringLiteral("%lld"), QString::number(count));
}

} // namespace stratavue::PreviewTexts
