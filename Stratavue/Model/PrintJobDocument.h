#pragma once

#include "GcodeText/SharedBytes.h"
#include "Stratavue/Model/DocumentError.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <stop_token>

namespace stratavue {

// A file opened for viewing only: its path and its whole contents, read once into one shared,
// immutable buffer. There is no write path: a document never changes its file.
struct PrintJobDocument {
    QString path; // canonical absolute path: the document's identity
    QString displayName;
    SharedBytes data;
    // False for a document opened without its bytes yet (open()): its window reads them.
    bool isRead = true;

    bool operator==(const PrintJobDocument&) const = default;

    // Reads the regular file at path (symlinks followed). A folder, FIFO, device or socket fails
    // with fileReadCorruptFile at once, without blocking on it; an empty file is a document with
    // no bytes. Throws DocumentError. Any thread.
    // A stop request ends the reading between steps (Cancelled).
    static PrintJobDocument read(const QString& path, std::stop_token stop = {});
    // Checks the file as read() does (a regular file that opens), names the document and reads
    // none of its bytes: cheap enough for the GUI thread. Throws DocumentError.
    static PrintJobDocument open(const QString& path);
    // The canonical absolute path of an existing regular file, or none; reads no contents.
    static std::optional<QString> canonicalPath(const QString& path);

    // The path for the readers (the print job's source).
    std::filesystem::path filePath() const;

    // What the documents are opened from: G-code, STL, 3MF and plain text (MIME types, in
    // that order).
    static QStringList readableContentTypes();
    // The documents are never written.
    static QStringList writableContentTypes() { return {}; }
    // Name filters of every open panel of print files: G-code, STL and 3MF, in both letter cases.
    static QStringList nameFilters();
};

} // namespace stratavue
