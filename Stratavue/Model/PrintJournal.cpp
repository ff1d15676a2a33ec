#include "Stratavue/Model/PrintJournal.h"

#include "Stratavue/Model/JournalReading.h"
#include "Stratavue/Model/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(journalLog, "com.orvalent.stratavue.journal")

const QString fileName = QStringLiteral("journal.json");

// How many numbered backups are looked through before giving up on finding a free name.
constexpr int backupSlots = 10'000;

std::string nativeText(const QString& path) { return WholeFile::nativePath(path).string(); }

bool holds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// A write that was ended before its rename (a kill, a power cut) leaves its temporary file beside the
// journal: "." + the journal's or a backup's name + "." + eight letters or digits, as the whole-file
// writer names them. Only the holder of the journal's lock writes there, so once this instance holds
// it no running instance owns any of them. Links and folders of such names are none of the
// writer's, and stay.
void removeLeftTemporaries(const QString& journalPath)
{
    const QFileInfo journal(journalPath);
    const QRegularExpression temporary(QStringLiteral("^\\.%1(\\.bak(\\.[0-9]+)?)?\\.[A-Za-z0-9]{8}$")
                                           .arg(QRegularExpression::escape(journal.fileName())));
    QDir folder = journal.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!temporary.match(name).hasMatch())
            continue;
        if (folder.remove(name))
            qCInfo(journalLog) << "removed a temporary file left by an earlier write:" << name;
        else
            qCWarning(journalLog) << "cannot remove a temporary file left by an earlier write:" << name;
    }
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

// What reading the file gave; made on any thread.
struct PrintJournal::LoadedFile {
    bool exists = false;
    bool readable = false;
    // Only the first maximumReadBytes were read.
    bool cutShort = false;
    JournalReading reading;
    // The bytes read, when the reading left something behind that a copy has to keep.
    std::optional<QByteArray> damaged;
    // The entries read, encoded as the file is written, when the file has to be written again.
    std::optional<QByteArray> writeBack;
};

PrintJournal::PrintJournal(std::optional<QString> path, QObject* parent)
    : QObject(parent), path_(path ? *std::move(path) : defaultPath()), lock_(path_)
{
    if (writesFile())
        removeLeftTemporaries(path_);
    load();
}

PrintJournal::LoadedFile PrintJournal::readFile(const QString& path, std::stop_token stop)
{
    LoadedFile loaded;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return loaded;
    loaded.exists = true;
    // Whatever is not a regular file (a folder, a FIFO that would block the read) is not read.
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return loaded;
    QByteArray bytes = file.read(maximumReadBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return loaded;
    loaded.readable = true;
    loaded.cutShort = bytes.size() > maximumReadBytes;
    if (loaded.cutShort)
        bytes.truncate(maximumReadBytes);
    loaded.reading = JournalReading::read(bytes, stop);
    if (loaded.cutShort) {
        loaded.reading.complete = false;
        loaded.reading.limitReached = true;
    } else if (!loaded.reading.complete && !loaded.reading.limitReached) {
        loaded.damaged = std::move(bytes);
    }
    // Encoded here, off the GUI thread, as it takes time in proportion to the file.
    if (!loaded.reading.complete || loaded.reading.identitiesGiven)
        loaded.writeBack = encoded(loaded.reading.entries);
    return loaded;
}

void PrintJournal::load()
{
    const QFileInfo info(path_);
    if (!info.isFile() || info.size() <= readAtOnceBytes) {
        adopt(readFile(path_, {}));
        return;
    }
    loading_ = true;
    loadWork_.start<LoadedFile>([path = path_](std::stop_token stop) { return readFile(path, stop); },
                                [this](LoadedFile&& loaded) { adopt(std::move(loaded)); },
                                [this](WorkFailure&& failure) {
                                    // Not read (memory ran out…): the file is kept whole before anything is written.
                                    qCCritical(journalLog, "cannot read the journal: %s", failure.what.c_str());
                                    LoadedFile notRead;
                                    notRead.exists = true;
                                    adopt(std::move(notRead));
                                });
}

void PrintJournal::adopt(LoadedFile&& loaded)
{
    const bool wasLoading = loading_;
    loading_ = false;
    JournalReading& reading = loaded.reading;
    // A file read only in part is moved aside whole; so is one that cannot be read at all.
    unreadFileOnDisk_ = (loaded.exists && !loaded.readable) || reading.limitReached;
    tooLongOnDisk_ = reading.limitReached;
    damagedContent_ = std::move(loaded.damaged);
    if (reading.limitReached) {
        qCCritical(journalLog, "journal too long: the first %zu entries are read, the file is kept in a backup",
                   reading.entries.size());
    } else if (!reading.complete) {
        qCCritical(journalLog, "damaged journal: %zu entries read, the file is kept in a backup",
                   reading.entries.size());
    }
    // What was added while the file was read follows what the file held.
    std::vector<JournalEntry> added = std::exchange(entries_, std::move(reading.entries));
    entries_.insert(entries_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    const bool changedMeanwhile = std::exchange(saveWanted_, false);
    if (wasLoading)
        emit entriesChanged();
    // Written at once: the damaged file goes to its backup, and entries keep the ids and dates
    // they were just given, so that undo, deletion and the companion link can rely on them.
    if (!reading.complete || reading.identitiesGiven || changedMeanwhile)
        save(added.empty() ? std::move(loaded.writeBack) : std::nullopt);
}

QString PrintJournal::freeBackupPath() const
{
    const QString first = path_ + QStringLiteral(".bak");
    for (int number = 0; number < backupSlots; ++number) {
        const QString candidate = number == 0 ? first : first + QLatin1Char('.') + QString::number(number);
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink()) {
            return candidate;
        }
    }
    return first + QLatin1Char('.') + QString::number(backupSlots);
}

std::optional<FileWriteError> PrintJournal::keepUnreadContent()
{
    if (damagedContent_) {
        // The same damaged file may have been kept at an earlier launch whose save then failed.
        QString backup;
        for (int number = 0; number < backupSlots && backup.isEmpty(); ++number) {
            const QString candidate =
                path_ + QStringLiteral(".bak") + (number == 0 ? QString() : QLatin1Char('.') + QString::number(number));
            if (!QFileInfo(candidate).isFile()) {
                break;
            }
            if (holds(candidate, *damagedContent_)) {
                backup = candidate;
            }
        }
        if (backup.isEmpty()) {
            backup = freeBackupPath();
            try {
                WholeFile::write(backup, *damagedContent_, WholeFileWriter::Replace::never);
            } catch (const FileWriteError& error) {
                return error;
            }
        }
        damagedContent_.reset();
        setAsidePaths_.append(backup);
        emit noticeChanged();
    }
    if (unreadFileOnDisk_) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(WholeFile::nativePath(path_), error);
        if (std::filesystem::exists(status) || std::filesystem::is_symlink(status)) {
            const QString backup = freeBackupPath();
            std::filesystem::rename(WholeFile::nativePath(path_), WholeFile::nativePath(backup), error);
            if (error) {
                return FileWriteError::fromSystemError(error.value(), nativeText(path_));
            }
            setAsidePaths_.append(backup);
            if (tooLongOnDisk_)
                tooLongBackup_ = backup;
            emit noticeChanged();
        }
        unreadFileOnDisk_ = false;
        tooLongOnDisk_ = false;
    }
    return std::nullopt;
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

void PrintJournal::save() { save(std::nullopt); }

void PrintJournal::save(std::optional<QByteArray> encodedEntries)
{
    if (loading_) {
        saveWanted_ = true;
        return;
    }
    if (!writesFile())
        return;
    std::optional<FileWriteError> failure = write(encodedEntries ? *std::move(encodedEntries) : encoded(entries_));
    if (failure) {
        qCCritical(journalLog, "cannot write the journal: %s %d", failure->codeName().data(), failure->systemError());
    }
    setSaveFailure(std::move(failure));
}

QByteArray PrintJournal::encoded(const std::vector<JournalEntry>& entries)
{
    QJsonArray array;
    for (const auto& entry : entries) {
        array.append(entry.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::optional<FileWriteError> PrintJournal::write(const QByteArray& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(WholeFile::nativePath(QFileInfo(path_).absolutePath()), error);
    if (error) {
        return FileWriteError::fromSystemError(error.value(), nativeText(path_));
    }
    // Content this journal never took in is kept aside first; until it is, nothing is written.
    if (auto failure = keepUnreadContent()) {
        return failure;
    }
    try {
        WholeFile::write(path_, bytes);
    } catch (const FileWriteError& failure) {
        return failure;
    }
    return std::nullopt;
}

void PrintJournal::setSaveFailure(std::optional<FileWriteError> failure)
{
    if (failure == saveFailure_) {
        return;
    }
    saveFailure_ = std::move(failure);
    emit noticeChanged();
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
