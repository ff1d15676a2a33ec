#pragma once

#include "GcodeCore/FileWriteError.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/JournalEntry.h"
#include "Stratavue/Model/JournalFileLock.h"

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
// change. A large file is read on a worker thread; nothing is written until it is read. Only
// the process that holds the journal's lock writes it; without the lock, for whatever reason,
// nothing is written. The holder removes, as it starts, the temporary files that writes ended
// before their rename left beside the journal. Main thread only.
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

    // Past this size only the beginning of a file is read, and the whole file is moved aside.
    static constexpr qint64 maximumReadBytes = 64 * 1024 * 1024;
    // Up to this size a file is read at once, in the constructor; a larger one on a worker.
    static constexpr qint64 readAtOnceBytes = 1024 * 1024;

    // Reads `path`, or "journal.json" in the application's data folder when none is given.
    // Every entry that can be read is kept. A file with damaged parts (or members this version
    // cannot read) is copied to the first free "<path>.bak", "<path>.bak.1"… and written again
    // with what was read; entries given a new id or date are written back at once. A file that
    // cannot be read at all, or past maximumReadBytes or JournalReading::maximumElements, is
    // moved to such a backup before the first save writes over its place.
    explicit PrintJournal(std::optional<QString> path = std::nullopt, QObject* parent = nullptr);

    const std::vector<JournalEntry>& entries() const { return entries_; }
    const QString& path() const { return path_; }
    // The file is still being read on a worker: entries() holds only what was added meanwhile.
    bool isLoading() const { return loading_; }
    // Whether this process writes the file: only while it holds the journal's lock.
    bool writesFile() const { return lock_.state() == JournalFileLock::State::held; }
    // Why the journal's lock could not be taken, when no other instance holds it.
    const std::optional<FileWriteError>& lockFailure() const { return lock_.failure(); }
    // The backup of a file too long to be read whole; empty when there is none.
    const QString& tooLongBackup() const { return tooLongBackup_; }

    // Adds the entry at the end, then saves.
    void append(const JournalEntry& entry);
    // Removes every entry with the entry's id, then saves.
    void remove(const JournalEntry& entry);
    // Writes every entry; a failure is logged and kept in saveFailure(), never thrown. While the
    // file is being read, the save waits for the end of the reading; without the journal's
    // lock, nothing is written.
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
    // entries() or isLoading() changed.
    void entriesChanged();
    // saveFailure(), setAsidePaths() or tooLongBackup() changed.
    void noticeChanged();

private:
    struct LoadedFile;

    static LoadedFile readFile(const QString& path, std::stop_token stop);
    void load();
    void adopt(LoadedFile&& loaded);
    // Saves these bytes, when given, as the encoding of entries_.
    void save(std::optional<QByteArray> encodedEntries);
    static QByteArray encoded(const std::vector<JournalEntry>& entries);
    std::optional<FileWriteError> write(const QByteArray& bytes);
    // Keeps what the file held before it is written over, when this journal could not take it in.
    std::optional<FileWriteError> keepUnreadContent();
    // The first "<path>.bak", "<path>.bak.1"… that nothing stands at.
    QString freeBackupPath() const;
    void setSaveFailure(std::optional<FileWriteError> failure);

    std::vector<JournalEntry> entries_;
    QString path_;
    JournalFileLock lock_;
    std::optional<FileWriteError> saveFailure_;
    QStringList setAsidePaths_;
    QString tooLongBackup_;
    // The file on disk holds content this journal could not take in: it is kept aside before
    // the first save writes over it.
    bool unreadFileOnDisk_ = false;            // could not be read at all, or not whole: moved aside
    bool tooLongOnDisk_ = false;               // the file moved aside is one read only in part
    std::optional<QByteArray> damagedContent_; // read in part: copied aside
    bool loading_ = false;
    bool saveWanted_ = false; // a change came while the file was being read
    BackgroundWork loadWork_{this};
};

} // namespace stratavue
