/*
 * Checks that a path names a readable file and describes it without reading it.
 */
#include "Stratavue/Documents/PrintJobDocument.h"

#include <QFileInfo>
#include <QStringList>

namespace stratavue {

std::optional<PrintJobDocument> PrintJobDocument::open(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable())
        return std::nullopt;
    // Symbolic links are resolved for the path, while the display name keeps the given one.
    return PrintJobDocument{info.canonicalFilePath(), info.fileName()};
}

QStringList PrintJobDocument::nameFilters()
{
    return {QStringLiteral("*.gcode *.gco *.g *.stl *.3mf *.txt")};
}

} // namespace stratavue
