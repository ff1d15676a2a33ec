#pragma once

#include "GcodeCore/FileWriteError.h"
#include "Stratavue/Model/JournalEntry.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace stratavue {

// The journal of prints: entries read once from a JSON file, the whole file written again
// (WholeFileWriter) after every change. Nothing the file held is ever lost to a damaged file or
// a full disk: what cannot be read is kept in a numbered backup before the file is written
// again, and a save that fails keeps the entries in memory and is tried again at the next
// change. Main thread only.
class PrintJournal final : public QObject {
    Q_OBJECT

public:
    // The prints of one printer name.
    struct PrinterStats {
        QString name;
        std::int64_t prints = 0;
        std::int64_t failures = 0;
        double grams = 0;
        double hours = 0;

        bool operator==(const PrinterStats&) const = default;
    };

    // Reads `path`, or "journal.json" in the application's data folder when none is given.
    // Every entry that can be read is kept. A file with damaged parts is copied to the first
    // free "<path>.bak", "<path>.bak.1"… and written again with what was read; entries given a
    // new id or date are written back at once. A file that cannot be read at all is moved to
    // such a backup before the first save writes over its place.
    explicit PrintJournal(std::optional<QString> path = std::nullopt, QObject* parent = nullptr);

    const std::vector<JournalEntry>& entries() const { return entries_; }
    const QString& path() const { return path_; }

    // Adds the entry at the end, then saves.
    void append(const JournalEntry& entry);
    // Removes every entry with the entry's id, then saves.
    void remove(const JournalEntry& entry);
    // Writes every entry; a failure is logged and kept in saveFailure(), never thrown.
    void save();

    // Why the last save failed; none once one succeeds.
    const std::optional<FileWriteError>& saveFailure() const { return saveFailure_; }
    // The backups this journal made of content it could not take in, oldest first.
    const QStringList& setAsidePaths() const { return setAsidePaths_; }

    // Per printer name (exact text), most prints first.
    std::vector<PrinterStats> printerStats() const;

    // "journal.json" in the application's data folder, or in a new private folder of the
    // temporary directory when there is no data folder.
    static QString defaultPath();

signals:
    void entriesChanged();
    // saveFailure() or setAsidePaths() changed.
    void noticeChanged();

private:
    void load();
    std::optional<FileWriteError> write();
    // Keeps what the file held before it is written over, when this journal could not take it in.
    std::optional<FileWriteError> keepUnreadContent();
    // The first "<path>.bak", "<path>.bak.1"… that nothing stands at.
    QString freeBackupPath() const;
    void setSaveFailure(std::optional<FileWriteError> failure);

    std::vector<JournalEntry> entries_;
    QString path_;
    std::optional<FileWriteError> saveFailure_;
    QStringList setAsidePaths_;
    // The file on disk holds content this journal could not take in: it is kept aside before
    // the first save writes over it.
    bool unreadFileOnDisk_ = false;            // could not be read at all: moved aside
    std::optional<QByteArray> damagedContent_; // read in part: copied aside
};

} // namespace stratavue
