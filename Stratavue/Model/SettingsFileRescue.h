#pragma once

#include "GcodeCore/FileWriteError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace stratavue {

// Keeps a settings file that Qt could not read cleanly before anything is written over it. Qt
// keeps only what it read: at the first write, a line it refused, every line after a quote that
// is never closed (which it reads as one long value), or a setting on the line after one that
// ends in a backslash (which it reads as the same line), would be gone or moved. Such a file is copied
// whole to the first free "<file>.bak", "<file>.bak.1"… beside it. GUI thread, before the first
// write to the store.
struct SettingsFileRescue {
    enum class Outcome {
        clean,     // nothing to keep: no file, or one read cleanly
        copied,    // the file is kept at copyPath
        notCopied, // the copy could not be made: failure says why
        notAFile,  // what stands at the file's name is not a regular file: left as it is at leftPath,
                   // neither read nor written; the store keeps this session's settings elsewhere
    };

    Outcome outcome = Outcome::clean;
    QString copyPath;
    QString leftPath;
    std::optional<FileWriteError> failure;

    bool operator==(const SettingsFileRescue&) const = default;

    // Looks at the store's file as it was just read, and copies it aside when needed.
    static SettingsFileRescue rescue(const QSettings& store);
    // Whether a line of this INI text opens a quote it never closes.
    static bool hasUnclosedQuote(const QByteArray& ini);
    // The settings that a plain reading of this INI text finds, line by line, and that are not
    // among `keysRead` (what Qt read of it). Only lines whose section and key are plain names
    // (letters, digits, '.', '_', '-') are looked at, as those are what this application writes.
    static QStringList keysNotRead(const QByteArray& ini, const QStringList& keysRead);
};

} // namespace stratavue
