#pragma once

#include <QString>

#include <optional>

namespace stratavue {

// A file opened for viewing only: never saved. The loader reads its contents later,
// through a memory map.
struct PrintJobDocument {
    QString path; // canonical absolute path: the document's identity
    QString displayName;

    bool operator==(const PrintJobDocument&) const = default;

    // The document at path, or nothing when it is not a readable regular file.
    static std::optional<PrintJobDocument> open(const QString& path);

    // Name filters of the open panel: G-code, STL, 3MF and plain text.
    static QStringList nameFilters();
};

} // namespace stratavue
