#include "GcodeLive/PrinterConnection.h"
#include "Stratavue/Model/PrintJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

JournalEntry success(const char* printer, double grams, double seconds)
{
    JournalEntry entry;
    entry.date = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC);
    entry.fileName = q("part.gcode");
    entry.printerName = q(printer);
    entry.material = q("PLA");
    entry.grams = grams;
    entry.durationSeconds = seconds;
    return entry;
}

JournalEntry failure(const char* printer, double height, std::optional<QString> cause)
{
    JournalEntry entry = success(printer, 12.5, 1800);
    entry.outcome = JournalEntry::Outcome::failure;
    entry.failureHeight = height;
    entry.causeKind = std::move(cause);
    entry.note = q("décollé « coin » 100%");
    return entry;
}

class PrintJournalTest : public ::testing::Test {
protected:
    QString journalPath() const { return dir.filePath(q("journal.json")); }
    QString backupPath() const { return dir.filePath(q("journal.json.bak")); }

    QTemporaryDir dir;
};

TEST_F(PrintJournalTest, MissingFileGivesAnEmptyJournalAndNoFile)
{
    PrintJournal journal(journalPath());
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_FALSE(QFile::exists(backupPath()));
}

TEST_F(PrintJournalTest, EntriesSurviveARoundTrip)
{
    const std::vector<JournalEntry> entries{success("Garage", 21.4, 5400), failure("Atelier", 3.2, q("overhang")),
                                            failure("Atelier", 0.4, std::nullopt)};
    {
        PrintJournal journal(journalPath());
        int notifications = 0;
        QObject::connect(&journal, &PrintJournal::entriesChanged, [&] { ++notifications; });
        for (const auto& entry : entries) {
            journal.append(entry);
        }
        EXPECT_EQ(notifications, 3);
    }
    PrintJournal reread(journalPath());
    EXPECT_EQ(reread.entries(), entries);
}

TEST_F(PrintJournalTest, FileFormHasSortedKeysAndOnlyPresentOptionals)
{
    PrintJournal journal(journalPath());
    JournalEntry entry = success("Garage", 21.4, 5400);
    entry.id = QUuid::fromString(q("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    journal.append(entry);
    journal.append(failure("Atelier", 3.2, std::nullopt));
    journal.append(failure("Atelier", 3.2, q("bridge")));

    const QByteArray bytes = readAll(journalPath());
    EXPECT_TRUE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 3);
    const QStringList successKeys{q("date"),        q("durationSeconds"), q("fileName"), q("grams"),
                                  q("id"),          q("material"),        q("note"),     q("outcome"),
                                  q("printerName"), q("schemaVersion")};
    EXPECT_EQ(array[0].toObject().keys(), successKeys);
    EXPECT_EQ(array[0].toObject().value(q("date")).toString(), q("2026-03-01T14:05:09Z"));
    EXPECT_EQ(array[0].toObject().value(q("id")).toString(), q("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_FALSE(array[1].toObject().contains(q("causeKind")));
    EXPECT_TRUE(array[1].toObject().contains(q("failureHeight")));
    EXPECT_EQ(array[2].toObject().keys().size(), 12);

    // The text itself lists the keys in sorted order.
    const QString text = QString::fromUtf8(bytes);
    const qsizetype third = text.lastIndexOf(u'{');
    QStringList order;
    const QRegularExpression keyPattern(q("\"([A-Za-z]+)\"\\s*:"));
    for (auto it = keyPattern.globalMatch(text.mid(third)); it.hasNext();) {
        order.append(it.next().captured(1));
    }
    EXPECT_EQ(order, (QStringList{q("causeKind"), q("date"), q("durationSeconds"), q("failureHeight"), q("fileName"),
                                  q("grams"), q("id"), q("material"), q("note"), q("outcome"), q("printerName"),
                                  q("schemaVersion")}));
}

TEST_F(PrintJournalTest, ReaderTakesEachFieldOnItsOwn)
{
    writeAll(journalPath(), R"([
        {"outcome": "failure"},
        {"outcome": "aborted", "grams": "12", "schemaVersion": 2, "id": "not-a-uuid", "date": "yesterday",
         "fileName": "a.gcode", "failureHeight": null, "causeKind": 3, "extra": true},
        {"schemaVersion": 1.5, "durationSeconds": 600, "id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
         "date": "2026-03-01T14:05:09Z", "material": "PETG", "note": "ok"}
    ])");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    PrintJournal journal(journalPath());
    ASSERT_EQ(journal.entries().size(), 3u);

    const JournalEntry& onlyOutcome = journal.entries()[0];
    EXPECT_EQ(onlyOutcome.outcome, JournalEntry::Outcome::failure);
    EXPECT_EQ(onlyOutcome.schemaVersion, 1);
    EXPECT_TRUE(onlyOutcome.fileName.isEmpty());
    EXPECT_TRUE(onlyOutcome.printerName.isEmpty());
    EXPECT_EQ(onlyOutcome.material, q("?"));
    EXPECT_EQ(onlyOutcome.grams, 0.0);
    EXPECT_EQ(onlyOutcome.durationSeconds, 0.0);
    EXPECT_FALSE(onlyOutcome.failureHeight.has_value());
    EXPECT_FALSE(onlyOutcome.causeKind.has_value());
    EXPECT_TRUE(onlyOutcome.note.isEmpty());
    EXPECT_FALSE(onlyOutcome.id.isNull());
    EXPECT_GE(onlyOutcome.date, before);

    const JournalEntry& malformed = journal.entries()[1];
    EXPECT_EQ(malformed.outcome, JournalEntry::Outcome::success);
    EXPECT_EQ(malformed.grams, 0.0);
    EXPECT_EQ(malformed.schemaVersion, 2);
    EXPECT_FALSE(malformed.id.isNull());
    EXPECT_GE(malformed.date, before);
    EXPECT_EQ(malformed.fileName, q("a.gcode"));
    EXPECT_FALSE(malformed.failureHeight.has_value());
    EXPECT_FALSE(malformed.causeKind.has_value());

    const JournalEntry& fraction = journal.entries()[2];
    EXPECT_EQ(fraction.schemaVersion, 1);
    EXPECT_EQ(fraction.durationSeconds, 600.0);
    EXPECT_EQ(uuidText(fraction.id), q("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(fraction.date, QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC));
    EXPECT_EQ(fraction.material, q("PETG"));
    EXPECT_FALSE(QFile::exists(backupPath()));

    // A schema version of 2 is written back as 2; unknown keys are not.
    journal.save();
    const QJsonArray array = QJsonDocument::fromJson(readAll(journalPath())).array();
    EXPECT_EQ(array[1].toObject().value(q("schemaVersion")).toInteger(), 2);
    EXPECT_FALSE(array[1].toObject().contains(q("extra")));
}

TEST_F(PrintJournalTest, UndecodableFileIsMovedAside)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[]{
        {"zero bytes", QByteArray()},
        {"not JSON", "journal"},
        {"object at top level", R"({"entries": []})"},
        {"element not an object", R"([{"outcome": "success"}, 4])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        writeAll(path, c.content);
        writeAll(path + q(".bak"), "older backup");
        PrintJournal journal(path);
        EXPECT_TRUE(journal.entries().empty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(readAll(path + q(".bak")), c.content);

        journal.append(success("Garage", 1, 60));
        EXPECT_EQ(PrintJournal(path).entries().size(), 1u);
        EXPECT_EQ(readAll(path + q(".bak")), c.content);
    }
}

TEST_F(PrintJournalTest, EmptyArrayIsNoReasonForABackup)
{
    writeAll(journalPath(), "[]");
    PrintJournal journal(journalPath());
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_TRUE(QFile::exists(journalPath()));
    EXPECT_FALSE(QFile::exists(backupPath()));
}

TEST_F(PrintJournalTest, JournalThatCannotBeReadIsNeverWrittenOver)
{
    // A journal path that cannot be opened for reading: something else stands there.
    ASSERT_TRUE(QDir(dir.path()).mkdir(q("journal.json")));
    writeAll(QDir(journalPath()).filePath(q("keep.txt")), "precious");

    PrintJournal journal(journalPath());
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_FALSE(QFile::exists(backupPath())) << "nothing moves before the first save";

    journal.append(success("Garage", 1, 60));
    EXPECT_EQ(readAll(QDir(backupPath()).filePath(q("keep.txt"))), QByteArray("precious"));
    ASSERT_EQ(PrintJournal(journalPath()).entries().size(), 1u);
}

TEST_F(PrintJournalTest, JournalThatCannotBeReadKeepsAnOlderBackupToo)
{
    writeAll(backupPath(), "older backup");
    ASSERT_TRUE(QDir(dir.path()).mkdir(q("journal.json")));
    writeAll(QDir(journalPath()).filePath(q("keep.txt")), "precious");

    PrintJournal journal(journalPath());
    journal.append(success("Garage", 1, 60));
    EXPECT_EQ(readAll(backupPath()), QByteArray("older backup"));
    EXPECT_EQ(readAll(QDir(backupPath() + q(".1")).filePath(q("keep.txt"))), QByteArray("precious"));
    EXPECT_EQ(PrintJournal(journalPath()).entries().size(), 1u);
}

TEST_F(PrintJournalTest, AppendCreatesMissingFolders)
{
    const QString path = dir.filePath(q("a/b/journal.json"));
    PrintJournal journal(path);
    journal.append(success("Garage", 1, 60));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PrintJournalTest, DeleteRemovesEveryEntryWithTheId)
{
    PrintJournal journal(journalPath());
    const JournalEntry a = success("A", 1, 60);
    const JournalEntry b = success("B", 2, 60);
    JournalEntry sameIdAsA = success("C", 3, 60);
    sameIdAsA.id = a.id;
    journal.append(a);
    journal.append(b);
    journal.append(sameIdAsA);
    journal.remove(a);
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries()[0], b);
    EXPECT_EQ(PrintJournal(journalPath()).entries(), journal.entries());
}

TEST_F(PrintJournalTest, PrinterStatistics)
{
    PrintJournal journal(journalPath());
    journal.append(success("Garage", 10, 5400));
    journal.append(success("garage", 4, 100));
    journal.append(failure("Garage", 2.0, std::nullopt));
    const auto stats = journal.printerStats();
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0], (PrintJournal::PrinterStats{q("Garage"), 2, 1, 22.5, 2.0}));
    EXPECT_EQ(stats[1].name, q("garage"));
    EXPECT_EQ(stats[1].prints, 1);
    EXPECT_TRUE(PrintJournal(dir.filePath(q("other.json"))).printerStats().empty());
}

TEST_F(PrintJournalTest, DefaultLocationIsTheApplicationDataFolder)
{
    QCoreApplication::setOrganizationName(q("orvalent"));
    QCoreApplication::setApplicationName(q("Stratavue"));
    QStandardPaths::setTestModeEnabled(true);
    const QString path = PrintJournal::defaultPath();
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(path.endsWith(q("/Stratavue/journal.json"))) << path.toStdString();
    EXPECT_TRUE(path.contains(q("qttest"))) << "test mode keeps the user's folder untouched";
}

} // namespace
} // namespace stratavue
