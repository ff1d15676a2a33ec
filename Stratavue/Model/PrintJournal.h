#pragma once

#include "Stratavue/Model/JournalEntry.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace stratavue {

// The journal of prints: entries read once from a JSON file, the whole file written again
// atomically after every change. Main thread only.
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
    // A file that cannot be decoded is moved to "<path>.bak"; a file that cannot be read
    // at all is set aside the same way before anything is written over it.
    explicit PrintJournal(std::optional<QString> path = std::nullopt, QObject* parent = nullptr);

    const std::vector<JournalEntry>& entries() const { return entries_; }
    const QString& path() const { return path_; }

    // Adds the entry at the end, then saves.
    void append(const JournalEntry& entry);
    // Removes every entry with the entry's id, then saves.
    void remove(const JournalEntry& entry);
    // Writes every entry; a failure is logged, never reported.
    void save();

    // Per printer name (exact text), most prints first.
    std::vector<PrinterStats> printerStats() const;

    // "journal.json" in the application's data folder, or in a new private folder of the
    // temporary directory when there is no data folder.
    static QString defaultPath();

signals:
    void entriesChanged();

private:
    void load();
    bool setAside();

    std::vector<JournalEntry> entries_;
    QString path_;
    // The file on disk holds content this journal could not take in; it is moved aside
    // before the first save so that it is never written over.
    bool mustSetAside_ = false;
};

} // namespace stratavue
