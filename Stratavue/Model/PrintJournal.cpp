#include "Stratavue/Model/PrintJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(journalLog, "com.orvalent.stratavue.journal")

const QString fileName = QStringLiteral("journal.json");

void logWriteFailure(const char* domain, long code)
{
    qCCritical(journalLog, "cannot write the journal: %s %ld", domain, code);
}

} // namespace

QString PrintJournal::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!folder.isEmpty()) {
        return QDir(folder).filePath(fileName);
    }
    qCCritical(journalLog, "no application data folder: the journal lives in a temporary folder");
    // A folder of its own, private to the user, with a name no one can take first.
    QTemporaryDir privateFolder(QDir(QDir::tempPath()).filePath(QStringLiteral("stratavue-journal-XXXXXX")));
    if (privateFolder.isValid()) {
        privateFolder.setAutoRemove(false);
        return QDir(privateFolder.path()).filePath(fileName);
    }
    return QDir(folder).filePath(fileName);
}

PrintJournal::PrintJournal(std::optional<QString> path, QObject* parent)
    : QObject(parent), path_(path ? *std::move(path) : defaultPath())
{
    load();
}

void PrintJournal::load()
{
    QFile file(path_);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        unreadFileOnDisk_ = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        unreadFileOnDisk_ = true;
        return;
    }
    file.close();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    bool readable = error.error == QJsonParseError::NoError && document.isArray();
    std::vector<JournalEntry> entries;
    if (readable) {
        const QJsonArray array = document.array();
        for (const QJsonValue& element : array) {
            if (!element.isObject()) {
                readable = false;
                break;
            }
            entries.push_back(JournalEntry::fromJson(element.toObject()));
        }
    }
    if (readable) {
        entries_ = std::move(entries);
        return;
    }
    if (!setAside(true)) {
        undecodedFileOnDisk_ = true;
    }
    qCCritical(journalLog, "unreadable journal moved aside to .bak");
}

bool PrintJournal::setAside(bool replaceBackup)
{
    QString backup = path_ + QStringLiteral(".bak");
    const QFileInfo existing(backup);
    if (existing.exists() || existing.isSymLink()) {
        if (replaceBackup) {
            if (existing.isDir() && !existing.isSymLink()) {
                QDir(backup).removeRecursively();
            } else {
                QFile::remove(backup);
            }
        } else {
            // Content this journal never read goes next to the older backup, not over it.
            for (int number = 1;; ++number) {
                const QString candidate = backup + QLatin1Char('.') + QString::number(number);
                const QFileInfo taken(candidate);
                if (!taken.exists() && !taken.isSymLink()) {
                    backup = candidate;
                    break;
                }
            }
        }
    }
    return QDir().rename(path_, backup);
}

void PrintJournal::append(const JournalEntry& entry)
{
    entries_.push_back(entry);
    emit entriesChanged();
    save();
}

void PrintJournal::remove(const JournalEntry& entry)
{
    const auto removed = std::remove_if(entries_.begin(), entries_.end(),
                                        [&](const JournalEntry& candidate) { return candidate.id == entry.id; });
    entries_.erase(removed, entries_.end());
    emit entriesChanged();
    save();
}

void PrintJournal::save()
{
    QJsonArray array;
    for (const auto& entry : entries_) {
        array.append(entry.toJson());
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);

    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        logWriteFailure("QDir", 0);
        return;
    }
    if (unreadFileOnDisk_ || undecodedFileOnDisk_) {
        const QFileInfo current(path_);
        if ((current.exists() || current.isSymLink()) && !setAside(undecodedFileOnDisk_)) {
            logWriteFailure("QFileDevice", QFileDevice::RenameError);
            return;
        }
        unreadFileOnDisk_ = false;
        undecodedFileOnDisk_ = false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        logWriteFailure("QFileDevice", file.error());
        return;
    }
    if (file.write(bytes) != bytes.size()) {
        logWriteFailure("QFileDevice", file.error());
        file.cancelWriting();
        return;
    }
    if (!file.commit()) {
        logWriteFailure("QFileDevice", file.error());
    }
}

std::vector<PrintJournal::PrinterStats> PrintJournal::printerStats() const
{
    std::vector<PrinterStats> stats;
    for (const auto& entry : entries_) {
        auto row = std::find_if(stats.begin(), stats.end(),
                                [&](const PrinterStats& s) { return s.name == entry.printerName; });
        if (row == stats.end()) {
            stats.push_back(PrinterStats{entry.printerName, 0, 0, 0, 0});
            row = std::prev(stats.end());
        }
        row->prints += 1;
        row->failures += entry.outcome == JournalEntry::Outcome::failure ? 1 : 0;
        row->grams += entry.grams;
        row->hours += entry.durationSeconds; // seconds until the end
    }
    for (auto& row : stats) {
        row.hours /= 3600.0;
    }
    std::stable_sort(stats.begin(), stats.end(),
                     [](const PrinterStats& a, const PrinterStats& b) { return a.prints > b.prints; });
    return stats;
}

} // namespace stratavue
