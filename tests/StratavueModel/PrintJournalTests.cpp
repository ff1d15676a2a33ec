/*
 * Drives PrintJournal through real files: a test writes a journal, often a damaged one, opens it,
 * then looks at the entries, at the copy kept beside it and at what a second PrintJournal reads
 * from the same path. Opening takes what can be read, sets the file aside if something in it was
 * lost, and writes the result back; append and remove then save. Only the instance that holds the
 * lock file writes, so a journal reopened while another lives is a mere reader. Files above
 * readAtOnceBytes are loaded on a worker, and the tests wait for isLoading to end before they
 * judge the result.
 */
#include "GcodeLive/PrinterConnection.h"
#include "Stratavue/Model/PrintJournal.h"

#include "Stratavue/Model/JournalReading.h"

#include "tests/support/ScratchDisk.h"
#include "tests/support/TestApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace stratavue {
namespace {

// Literals in these tests hold accents and quotation marks outside ASCII, so they are decoded as
// UTF-8 whatever the locale.
QString q(const char* text) { return QString::fromUtf8(text); }

// A file that cannot be opened gives an empty array, the same answer as a file of zero bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate matters where a test writes the same path twice with shorter content. The bytes are on
// disk when the helper returns, as `file` closes there, so a journal may be opened right after.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The date has whole seconds and is in UTC, the form the file keeps, so an entry compares equal
// after a round trip. The id is left as JournalEntry sets it; tests that need two entries to share
// one copy it by hand.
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

// Starts from a success of 12.5 g and 1800 s, figures that the statistics test adds up. A null
// `cause` leaves the member out of the file altogether. The note mixes accents, guillemets and a
// percent sign, so every failure also tests how text is written and read.
JournalEntry failure(const char* printer, double height, std::optional<QString> cause)
{
    JournalEntry entry = success(printer, 12.5, 1800);
    entry.outcome = JournalEntry::Outcome::failure;
    entry.failureHeight = height;
    entry.causeKind = std::move(cause);
    entry.note = q("décollé « coin » 100%");
    return entry;
}

// Each test gets its own folder, removed with the fixture. Tests that loop over cases make a
// further folder for each pass, so that no backup or lock file of one case is met by the next.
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
    // The last entry has no cause, so an absent optional has to come back absent and not as an
    // empty text.
    const std::vector<JournalEntry> entries{success("Garage", 21.4, 5400), failure("Atelier", 3.2, q("overhang")),
                                            failure("Atelier", 0.4, std::nullopt)};
    {
        // This journal ends with the block, which releases its lock; `reread` then has nothing but
        // the file to go by.
        PrintJournal journal(journalPath());
        int notifications = 0;
        // One signal for each append is expected, hence 3 for three entries.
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
    // The id is given in lower case on purpose: the file is expected to hold it in upper case.
    JournalEntry entry = success("Garage", 21.4, 5400);
    entry.id = QUuid::fromString(q("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    journal.append(entry);
    journal.append(failure("Atelier", 3.2, std::nullopt));
    journal.append(failure("Atelier", 3.2, q("bridge")));

    const QByteArray bytes = readAll(journalPath());
    EXPECT_TRUE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 3);
    // QJsonObject::keys sorts by itself, so this comparison shows which members are present but
    // not how the text orders them; the text is examined further down. These ten are the members
    // of a success, and failureHeight and causeKind make up the twelve of a failure with a cause.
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
    // The last opening brace begins the third entry, since an entry holds no nested object and its
    // note no brace.
    const qsizetype third = text.lastIndexOf(u'{');
    QStringList order;
    // Captures a quoted word only if a colon follows it, which leaves out text values. The colons
    // in a date do not count, as they stand inside the quotes.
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
    // Four objects go in and three entries come out: the one with the outcome "aborted" is
    // dropped, so entries()[2] is the fourth object, c.gcode.
    writeAll(journalPath(), R"([
        {"outcome": "failure"},
        {"grams": "12", "schemaVersion": 2, "id": "not-a-uuid", "date": "yesterday",
         "fileName": "a.gcode", "failureHeight": null, "causeKind": 3, "extra": true},
        {"outcome": "aborted", "fileName": "b.gcode"},
        {"fileName": "c.gcode", "schemaVersion": 1.5, "durationSeconds": 600, "id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
         "date": "2026-03-01T14:05:09Z", "material": "PETG", "note": "ok"}
    ])");
    // A missing or unreadable date is replaced by the time of reading. The second of slack keeps
    // the comparison true even if that time is cut to whole seconds: read at 10.9 s, `before` is
    // 9.9 and a date of 10 still passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    PrintJournal journal(journalPath());
    ASSERT_EQ(journal.entries().size(), 3u);

    const JournalEntry& onlyOutcome = journal.entries()[0];
    EXPECT_EQ(onlyOutcome.outcome, JournalEntry::Outcome::failure);
    // The values from here on are the ones an entry gets for members the file does not have:
    // version 1, material "?", zero for the numbers, empty texts and absent optionals.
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

    // Without an outcome, the reader's default; with one that cannot be read, no entry at all.
    const JournalEntry& malformed = journal.entries()[1];
    EXPECT_EQ(malformed.outcome, JournalEntry::Outcome::success);
    EXPECT_EQ(malformed.grams, 12.0) << "a number written as text says the same";
    EXPECT_EQ(malformed.schemaVersion, 2);
    EXPECT_FALSE(malformed.id.isNull());
    EXPECT_GE(malformed.date, before);
    EXPECT_EQ(malformed.fileName, q("a.gcode"));
    EXPECT_FALSE(malformed.failureHeight.has_value());
    EXPECT_FALSE(malformed.causeKind.has_value());

    // A version of 1.5 is not a whole number and falls back to 1, while the other members of the
    // same object are still taken.
    const JournalEntry& fraction = journal.entries()[2];
    EXPECT_EQ(fraction.schemaVersion, 1);
    EXPECT_EQ(fraction.durationSeconds, 600.0);
    EXPECT_EQ(uuidText(fraction.id), q("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(fraction.date, QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC));
    EXPECT_EQ(fraction.material, q("PETG"));
    // An outcome, id, date, cause or schema version that cannot be read is not lost: the file is kept.
    EXPECT_EQ(journal.setAsidePaths(), QStringList{backupPath()});

    // A schema version of 2 is written back as 2, and so are members this version does not know.
    journal.save();
    // The dropped object stood after this one, so index 1 is a.gcode in the written file too.
    const QJsonArray array = QJsonDocument::fromJson(readAll(journalPath())).array();
    EXPECT_EQ(array[1].toObject().value(q("schemaVersion")).toInteger(), 2);
    EXPECT_EQ(array[1].toObject().value(q("extra")), QJsonValue(true));
}

TEST_F(PrintJournalTest, UndecodableFileIsKeptBesideEarlierBackups)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    // None of these has an array at the top level. A file of zero bytes counts as undecodable,
    // unlike "[]", which is a valid journal without entries.
    const Case cases[]{
        {"zero bytes", QByteArray()},
        {"not JSON", "journal"},
        {"object at top level", R"({"entries": []})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        writeAll(path, c.content);
        writeAll(path + q(".bak"), "older backup");
        PrintJournal journal(path);
        EXPECT_TRUE(journal.entries().empty());
        EXPECT_EQ(readAll(path + q(".bak")), QByteArray("older backup")) << "an earlier backup is never replaced";
        // With .bak taken by other content, the copy goes to the next free name, .bak.1.
        EXPECT_EQ(readAll(path + q(".bak.1")), c.content);
        EXPECT_EQ(journal.setAsidePaths(), QStringList{path + q(".bak.1")});

        journal.append(success("Garage", 1, 60));
        // Read through a second instance while `journal` is still open: it gets no lock, but it
        // can read what the append wrote.
        EXPECT_EQ(PrintJournal(path).entries().size(), 1u);
        EXPECT_EQ(readAll(path + q(".bak.1")), c.content);
        // The append replaced the undecodable file with a valid one, so opening it again gives no
        // reason for another copy.
        EXPECT_FALSE(QFile::exists(path + q(".bak.2")));
    }
}

// Three entries as the journal writes them, to be damaged by hand.
QByteArray threeEntries(const QString& note = q("ok"))
{
    QJsonArray array;
    for (const char* printer : {"Garage", "Atelier", "Bureau"}) {
        JournalEntry entry = success(printer, 10, 600);
        entry.note = note;
        array.append(entry.toJson());
    }
    // The indented form ends with a closing bracket and a line break. Chopping two bytes therefore
    // removes only the end of the array, and chopping three also the line break before it; the
    // three entries stay complete in both cases.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// The offset of the n-th (from 0) occurrence of `needle`.
qsizetype nth(const QByteArray& bytes, const QByteArray& needle, int n)
{
    // Starting at -1 makes the first search begin at offset 0, and the loop searches n + 1 times.
    // The occurrence has to exist: after a miss, `at` is -1 again and the next search would start
    // over from the beginning.
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = bytes.indexOf(needle, at + 1);
    return at;
}

TEST_F(PrintJournalTest, DamagedJournalKeepsEveryEntryThatCanBeRead)
{
    const QByteArray intact = threeEntries();
    // The note contains the very characters that separate two entries. A reader that looked for
    // them without minding quotes would cut an entry in the middle of its note.
    const QByteArray withSeparatorInNote = threeEntries(q("fixé}, {recollé"));
    struct Case {
        const char* name;
        QByteArray content;
        QStringList printers;
    };
    // Each cut is meant to hurt one entry at most. Taking two bytes at the second "grams" leaves
    // `rams"`, which spoils Atelier but not its neighbours. Taking the opening quote of the first
    // "ok" unbalances the quotes, so the reader has to find its footing again at the next entry.
    // The stray byte 0xFF spoils only a text: it is shown as U+FFFD and the entry is kept.
    const Case cases[]{
        {"two bytes cut at the end", intact.left(intact.size() - 2), {q("Garage"), q("Atelier"), q("Bureau")}},
        {"two bytes cut inside the second entry",
         intact.left(nth(intact, "\"grams\"", 1)) + intact.mid(nth(intact, "\"grams\"", 1) + 2),
         {q("Garage"), q("Bureau")}},
        {"cut short inside the last entry", intact.left(nth(intact, "\"note\"", 2)), {q("Garage"), q("Atelier")}},
        {"a quote missing in the first entry",
         intact.left(nth(intact, "\"ok\"", 0)) + intact.mid(nth(intact, "\"ok\"", 0) + 1),
         {q("Atelier"), q("Bureau")}},
        {"a stray byte in the second entry",
         intact.left(nth(intact, "Atelier", 0)) + "\xff" + intact.mid(nth(intact, "Atelier", 0)),
         {q("Garage"), q("\uFFFDAtelier"), q("Bureau")}},
        {"an element that is not an object",
         R"([{"fileName": "a.gcode", "printerName": "Garage"}, 4, {"fileName": "b.gcode", "printerName": "Bureau"}])",
         {q("Garage"), q("Bureau")}},
        {"separator-like text in notes, last entry cut",
         withSeparatorInNote.left(nth(withSeparatorInNote, "\"note\"", 2)),
         {q("Garage"), q("Atelier")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        writeAll(path, c.content);
        PrintJournal journal(path);
        QStringList printers;
        for (const auto& entry : journal.entries())
            printers.append(entry.printerName);
        EXPECT_EQ(printers, c.printers);
        EXPECT_EQ(readAll(path + q(".bak")), c.content) << "the damaged file is kept whole";
        EXPECT_EQ(journal.setAsidePaths(), QStringList{path + q(".bak")});
        // What was read is written back at once, so the next launch reads it cleanly.
        const PrintJournal reread(path);
        // Asserted, not expected, because the loop below indexes both lists by the size of one.
        ASSERT_EQ(reread.entries().size(), journal.entries().size());
        for (std::size_t i = 0; i < reread.entries().size(); ++i) {
            // In the case with a number among the objects the file gives no ids. Equal ids here
            // show that those handed out at the first reading were written back.
            EXPECT_EQ(reread.entries()[i].id, journal.entries()[i].id);
            EXPECT_EQ(reread.entries()[i].printerName, journal.entries()[i].printerName);
        }
        EXPECT_FALSE(QFile::exists(path + q(".bak.1")));
    }
}

TEST_F(PrintJournalTest, SecondDamagedJournalTakesTheNextBackup)
{
    const QByteArray first = threeEntries().chopped(2);
    writeAll(journalPath(), first);
    // The temporary journal repairs the file, appends a fourth entry and is destroyed at the end
    // of the statement. That releases the lock, without which `journal` below could neither keep a
    // copy nor write.
    PrintJournal(journalPath()).append(success("Atelier", 2, 60));

    const QByteArray second = readAll(journalPath()).chopped(3);
    writeAll(journalPath(), second);
    PrintJournal journal(journalPath());
    // The cut spares the entries again: three from the first file and the appended one make 4.
    EXPECT_EQ(journal.entries().size(), 4u);
    EXPECT_EQ(readAll(backupPath()), first);
    EXPECT_EQ(readAll(backupPath() + q(".1")), second);
    // Only the copy made for this opening is listed, not the one left by the earlier journal.
    EXPECT_EQ(journal.setAsidePaths(), QStringList{backupPath() + q(".1")});
}

TEST_F(PrintJournalTest, SameDamagedFileIsKeptOnce)
{
    // A damaged file whose rewrite failed is met again at the next launch: its backup is there.
    const QByteArray damaged = threeEntries().chopped(2);
    writeAll(journalPath(), damaged);
    // The backup holds the same bytes as the journal. It is recognised by its content, so it
    // serves as the copy and is named in setAsidePaths, and no .bak.1 is made.
    writeAll(backupPath(), damaged);
    PrintJournal journal(journalPath());
    EXPECT_EQ(journal.entries().size(), 3u);
    EXPECT_EQ(journal.setAsidePaths(), QStringList{backupPath()});
    EXPECT_FALSE(QFile::exists(backupPath() + q(".1")));
}

TEST_F(PrintJournalTest, EntriesWithoutReadableIdOrDateGetThemOnce)
{
    // The first object lacks both members, the second has a bad id beside a good date, the third a
    // good id beside a bad date. Replacing one must leave the other alone, which the checks on
    // second[1] and second[2] confirm.
    const QByteArray content = R"([
        {"fileName": "a.gcode", "printerName": "Garage"},
        {"fileName": "b.gcode", "printerName": "Atelier", "id": "not-a-uuid", "date": "2026-03-01T14:05:09Z"},
        {"fileName": "c.gcode", "printerName": "Bureau", "id": "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "date": "hier"}
    ])";
    writeAll(journalPath(), content);
    // The journal is gone at the end of this statement, so the entries are kept by value, and its
    // lock is free for the next reading.
    const std::vector<JournalEntry> first = PrintJournal(journalPath()).entries();
    ASSERT_EQ(first.size(), 3u);
    // Dates are kept to the second in the file.
    const std::vector<JournalEntry> second = PrintJournal(journalPath()).entries();
    ASSERT_EQ(second.size(), 3u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second[i].id, first[i].id);
        EXPECT_EQ(second[i].date.toSecsSinceEpoch(), first[i].date.toSecsSinceEpoch());
    }
    EXPECT_EQ(uuidText(second[2].id), q("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(second[1].date, QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC));
    // The id and date that could not be read are kept in the copy of the file.
    EXPECT_EQ(readAll(backupPath()), content);
    EXPECT_FALSE(QFile::exists(backupPath() + q(".1")));
}

TEST_F(PrintJournalTest, MissingIdsAndDatesAreGivenWithoutACopy)
{
    // An id of null is treated like an id that is not there. The entries still get ids, and these
    // are written back, or the second reading would hand out different ones.
    writeAll(journalPath(), R"([{"fileName": "a.gcode"}, {"outcome": "failure", "id": null}])");
    const std::vector<JournalEntry> first = PrintJournal(journalPath()).entries();
    ASSERT_EQ(first.size(), 2u);
    const std::vector<JournalEntry> second = PrintJournal(journalPath()).entries();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].id, first[0].id);
    EXPECT_EQ(second[1].id, first[1].id);
    EXPECT_FALSE(QFile::exists(backupPath())) << "a missing member is no damage";
}

TEST_F(PrintJournalTest, FailedSaveKeepsTheEntriesSaysSoAndTriesAgain)
{
    PrintJournal journal(journalPath());
    journal.append(success("Garage", 1, 60));
    // Its size becomes the limit below: a file with one entry just fits, one with two does not.
    const QByteArray saved = readAll(journalPath());
    int notices = 0;
    QObject::connect(&journal, &PrintJournal::noticeChanged, [&] { ++notices; });
    {
        // The next file is larger than the process may write: the disk takes no more.
        const test::FileSizeLimit limit(static_cast<rlim_t>(saved.size()));
        // If the limit were not in force the append would succeed, and the checks on the failure
        // would blame the journal for it.
        ASSERT_TRUE(limit.isActive());
        journal.append(success("Atelier", 2, 60));
    }
    ASSERT_TRUE(journal.saveFailure().has_value());
    EXPECT_EQ(journal.saveFailure()->code(), FileWriteError::Code::fileTooLarge);
    // The notice changes when a failure appears and again when it clears, so the count goes from 1
    // to 2 over the two appends.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(journal.entries().size(), 2u);
    EXPECT_EQ(readAll(journalPath()), saved) << "the earlier file is untouched";
    // Apart from the journal and its lock nothing may remain: the temporary of the failed write
    // has to be removed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{q("journal.json"), q("journal.json.lock")}));

    // The limit ended with the block above. This save writes the whole list, so Atelier, which
    // failed before, reaches the file together with Bureau.
    journal.append(success("Bureau", 3, 60));
    EXPECT_FALSE(journal.saveFailure().has_value());
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(PrintJournal(journalPath()).entries(), journal.entries());
}

TEST_F(PrintJournalTest, FullAndReadOnlyDisks)
{
    // A small tmpfs can really be filled and made read-only. Mounting takes rights that a test
    // process may not have, in which case the test is skipped and not failed.
    const auto disk = test::ScratchDisk::mount(64 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const QString path = QString::fromStdString((disk->root() / "journal.json").string());
    // Damaged journal, entry added, disk full, entry added, restart: nothing written is lost.
    writeAll(path, threeEntries().chopped(2));
    {
        PrintJournal journal(path);
        ASSERT_EQ(journal.entries().size(), 3u);
        journal.append(success("Atelier", 2, 60));
        EXPECT_FALSE(journal.saveFailure().has_value());
        // The disk is filled only after the damaged file has been copied aside and one entry
        // saved, so the next append is the first write to meet the lack of space.
        disk->fill();
        journal.append(success("Bureau", 3, 60));
        ASSERT_TRUE(journal.saveFailure().has_value());
        EXPECT_EQ(journal.saveFailure()->code(), FileWriteError::Code::noSpace);
        // In memory there are 3 read, 1 saved and 1 that found no space, 5 in all; the file, read
        // again below, holds the 4 from before the disk was full.
        EXPECT_EQ(journal.entries().size(), 5u);
    }
    EXPECT_EQ(PrintJournal(path).entries().size(), 4u);
    EXPECT_EQ(test::folderListing(disk->root()),
              (std::vector<std::string>{"journal.json", "journal.json.bak", "journal.json.lock"}));

    ASSERT_TRUE(disk->makeReadOnly());
    PrintJournal journal(path);
    journal.append(success("Bureau", 3, 60));
    ASSERT_TRUE(journal.saveFailure().has_value());
    // A read-only disk has a code of its own, distinct from noSpace. The journal can still be read
    // there, which gives the same 4 entries as before.
    EXPECT_EQ(journal.saveFailure()->code(), FileWriteError::Code::readOnly);
    EXPECT_EQ(PrintJournal(path).entries().size(), 4u);
}

TEST_F(PrintJournalTest, DamagedJournalIsNotWrittenOverUntilItIsKept)
{
    const auto disk = test::ScratchDisk::mount(64 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const QString path = QString::fromStdString((disk->root() / "journal.json").string());
    const QByteArray damaged = threeEntries().chopped(2);
    writeAll(path, damaged);
    // Filled before the journal is opened, so there is no room for the copy that has to precede
    // any rewrite.
    disk->fill();
    PrintJournal journal(path);
    EXPECT_EQ(journal.entries().size(), 3u);
    ASSERT_TRUE(journal.saveFailure().has_value());
    EXPECT_EQ(journal.saveFailure()->code(), FileWriteError::Code::noSpace);
    // No copy exists, so no path is reported. While that is so the damaged file is the only place
    // where its bytes stand, and the append below must leave it as it is.
    EXPECT_TRUE(journal.setAsidePaths().isEmpty());
    journal.append(success("Atelier", 2, 60));
    EXPECT_EQ(readAll(path), damaged);
}

TEST_F(PrintJournalTest, EmptyArrayIsNoReasonForABackup)
{
    // An empty array decodes without loss, so it is neither copied nor treated like the file of
    // zero bytes in the test of undecodable files.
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
    // The file inside serves as a marker: finding it under the backup's name later shows that the
    // folder was moved with its content, not replaced.
    writeAll(QDir(journalPath()).filePath(q("keep.txt")), "precious");

    PrintJournal journal(journalPath());
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_FALSE(QFile::exists(backupPath())) << "nothing moves before the first save";

    // The first save clears the way: the folder goes to the .bak name, then a regular file takes
    // its place, from which the last check reads one entry.
    journal.append(success("Garage", 1, 60));
    EXPECT_EQ(readAll(QDir(backupPath()).filePath(q("keep.txt"))), QByteArray("precious"));
    ASSERT_EQ(PrintJournal(journalPath()).entries().size(), 1u);
}

TEST_F(PrintJournalTest, JournalThatCannotBeReadKeepsAnOlderBackupToo)
{
    // With .bak occupied, the folder has to move on to .bak.1; the older backup must not be
    // overwritten to make room.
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
    // Neither a nor b exists in the fresh folder; both have to be there for the file to be
    // written.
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
    // A and C differ in printer and weight and share only the id. Since remove goes by the id, it
    // takes both away, and B alone is left.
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
    // Names are told apart by letter case, so "garage" gets a row of its own. The row for Garage
    // joins a success and a failure: 2 prints and 10 + 12.5 = 22.5 grams.
    const auto stats = journal.printerStats();
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0], (PrintJournal::PrinterStats{q("Garage"), 2, 1, 22.5, 2.0}));
    EXPECT_EQ(stats[1].name, q("garage"));
    EXPECT_EQ(stats[1].prints, 1);
    EXPECT_TRUE(PrintJournal(dir.filePath(q("other.json"))).printerStats().empty());
}

TEST_F(PrintJournalTest, DefaultLocationIsTheApplicationDataFolder)
{
    // The application name becomes part of the path that is checked below, so it is set before
    // defaultPath is asked.
    QCoreApplication::setOrganizationName(q("orvalent"));
    QCoreApplication::setApplicationName(q("Stratavue"));
    QStandardPaths::setTestModeEnabled(true);
    const QString path = PrintJournal::defaultPath();
    // Test mode holds for the whole process, so it is switched off again as soon as the path is
    // known.
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(path.endsWith(q("/Stratavue/journal.json"))) << path.toStdString();
    EXPECT_TRUE(path.contains(q("qttest"))) << "test mode keeps the user's folder untouched";
}

// One entry as the journal writes it, with `member` set to the JSON text `value`.
QByteArray entryWith(const char* member, const char* value)
{
    QJsonObject object = success("Garage", 10, 600).toJson();
    // A JSON document is an array or an object at the top, so a bare value such as 5 is parsed as
    // [5] and taken out again. Inserting replaces the member that toJson wrote.
    object.insert(q(member), QJsonDocument::fromJson(QByteArray("[") + value + "]").array().at(0));
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Indented);
}

TEST_F(PrintJournalTest, MembersAreReadAsWhatTheySayOrTheFileIsKept)
{
    struct Case {
        const char* member;
        const char* value;
        // Applied twice: to the entry as first read, and to the same entry read back from the
        // rewritten file.
        std::function<bool(const JournalEntry&)> reads;
        bool kept; // the file is copied aside: something in it could not be read
    };
    using E = const JournalEntry&;
    // Rows with false lose nothing: a number in quotes, spaces around it, another letter case or a
    // null for an optional member still say what they mean. Rows with true hold a value that
    // cannot be taken, such as "12,5" with its decimal comma, which gives 0 grams; the entry stays
    // with the default for that member and the file is copied aside.
    const Case cases[] = {
        {"grams", R"("12.5")", [](E e) { return e.grams == 12.5; }, false},
        {"grams", R"(" 7 ")", [](E e) { return e.grams == 7.0; }, false},
        {"durationSeconds", R"("600")", [](E e) { return e.durationSeconds == 600.0; }, false},
        {"schemaVersion", R"("2")", [](E e) { return e.schemaVersion == 2; }, false},
        {"failureHeight", R"("3.5")", [](E e) { return e.failureHeight == 3.5; }, false},
        {"failureHeight", "null", [](E e) { return !e.failureHeight; }, false},
        {"outcome", R"("FAILURE")", [](E e) { return e.outcome == JournalEntry::Outcome::failure; }, false},
        {"outcome", R"("Success")", [](E e) { return e.outcome == JournalEntry::Outcome::success; }, false},
        {"grams", R"("douze")", [](E e) { return e.grams == 0.0; }, true},
        {"grams", R"("12,5")", [](E e) { return e.grams == 0.0; }, true},
        {"grams", "true", [](E e) { return e.grams == 0.0; }, true},
        {"schemaVersion", "1.5", [](E e) { return e.schemaVersion == 1; }, true},
        {"note", "5", [](E e) { return e.note.isEmpty(); }, true},
        {"printerName", R"(["x"])", [](E e) { return e.printerName.isEmpty(); }, true},
        {"material", R"({"name": "PLA"})", [](E e) { return e.material == q("?"); }, true},
        {"causeKind", "3", [](E e) { return !e.causeKind; }, true},
        {"id", R"("not-a-uuid")", [](E e) { return !e.id.isNull(); }, true},
        {"date", R"("hier")", [](E e) { return e.date.isValid(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.value);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        const QByteArray content = entryWith(c.member, c.value);
        writeAll(path, content);
        PrintJournal journal(path);
        ASSERT_EQ(journal.entries().size(), 1u);
        EXPECT_TRUE(c.reads(journal.entries()[0]));
        // A copy is made exactly when something was lost. Copying for "12.5" as well would leave a
        // backup at each harmless difference in form.
        if (c.kept) {
            EXPECT_EQ(journal.setAsidePaths(), QStringList{path + q(".bak")});
            EXPECT_EQ(readAll(path + q(".bak")), content);
        } else {
            EXPECT_TRUE(journal.setAsidePaths().isEmpty());
            EXPECT_FALSE(QFile::exists(path + q(".bak")));
        }
        // What was read stands at the next launch, as it was read.
        journal.append(success("Atelier", 1, 60));
        const PrintJournal reread(path);
        ASSERT_EQ(reread.entries().size(), 2u);
        EXPECT_TRUE(c.reads(reread.entries()[0]));
        // The unreadable value was replaced by what was read in its place, so the rewritten file
        // holds nothing more to set aside.
        EXPECT_TRUE(reread.setAsidePaths().isEmpty());
    }
}

// Three entries, the second a failure whose outcome member holds the JSON text `outcome`.
QByteArray failureBetweenSuccesses(const char* outcome)
{
    QJsonArray array{success("Garage", 10, 600).toJson()};
    QJsonObject failed = failure("Atelier", 3.5, q("overhang")).toJson();
    // Only the outcome changes. The height and the cause stay in the object, so the entry still
    // looks like a failure in its other members.
    failed.insert(q("outcome"), QJsonDocument::fromJson(QByteArray("[") + outcome + "]").array().at(0));
    array.append(failed);
    array.append(success("Bureau", 10, 600).toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

TEST_F(PrintJournalTest, AnOutcomeThatCannotBeReadIsNeverASuccess)
{
    // Whatever the outcome member holds, short of a success or a failure, the print is left out
    // of the journal, which the notice says, and stays in the copy of the file.
    for (const char* outcome : {R"("échec")", R"("aborted")", R"("")", R"("réussie")", R"("fail")", "0", "true",
                                R"(["failure"])", R"({"failure": true})"}) {
        SCOPED_TRACE(outcome);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        const QByteArray content = failureBetweenSuccesses(outcome);
        writeAll(path, content);
        // Unlike other members, the outcome has no fallback once it is present and unreadable.
        // Falling back to the default would count a failed print as a success.
        PrintJournal journal(path);
        QStringList printers;
        for (const auto& entry : journal.entries())
            printers.append(entry.printerName);
        // Atelier, between the two, is the one left out; its neighbours are untouched.
        EXPECT_EQ(printers, (QStringList{q("Garage"), q("Bureau")}));
        EXPECT_EQ(journal.setAsidePaths(), QStringList{path + q(".bak")});
        EXPECT_EQ(readAll(path + q(".bak")), content);
        // Nor does it come back as a success at the next launch.
        const PrintJournal reread(path);
        // The file was rewritten without the entry, so the second reading agrees with the first
        // and finds nothing to set aside.
        EXPECT_EQ(reread.entries(), journal.entries());
        EXPECT_TRUE(reread.setAsidePaths().isEmpty());
    }
    // " failure " in other letter case and spaces around is still the failure it says.
    QTemporaryDir folder;
    const QString path = folder.filePath(q("journal.json"));
    writeAll(path, failureBetweenSuccesses(R"(" Failure ")"));
    const PrintJournal journal(path);
    ASSERT_EQ(journal.entries().size(), 3u);
    EXPECT_EQ(journal.entries()[1].outcome, JournalEntry::Outcome::failure);
}

TEST_F(PrintJournalTest, TextsWithBytesThatAreNotUtf8KeepTheirEntry)
{
    struct Case {
        const char* name;
        QByteArray bad;
        const char* shown;
    };
    // A byte that cannot be part of a valid sequence becomes one U+FFFD, written here as EF BF BD.
    // So FF FE gives two, while C3 28 gives one and then "(", because 28 is a character in its own
    // right. The c of "décollé" is spelled \x63, as a plain c after \xa9 would be read as one more
    // hexadecimal digit.
    const Case cases[]{
        {"two bytes that begin nothing", "\xff\xfe", "d\xc3\xa9\x63oll\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd au coin"},
        {"a sequence cut after its first byte", "\xc3\x28", "d\xc3\xa9\x63oll\xc3\xa9 \xef\xbf\xbd( au coin"},
        {"two continuation bytes alone", "\x80\x80", "d\xc3\xa9\x63oll\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd au coin"},
        {"an overlong slash", "\xc0\xaf", "d\xc3\xa9\x63oll\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd au coin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        QByteArray content = failureBetweenSuccesses(R"("failure")");
        const QByteArray note = failure("Atelier", 3.5, std::nullopt).note.toUtf8();
        // Guards the replacement below: if the note were not in the text in this form, nothing
        // would be replaced and the case would run on an intact file.
        ASSERT_TRUE(content.contains(note));
        content.replace(note, QByteArray("d\xc3\xa9\x63oll\xc3\xa9 ") + c.bad + " au coin");
        writeAll(path, content);
        PrintJournal journal(path);
        ASSERT_EQ(journal.entries().size(), 3u);
        // The harm stays within the note: printer, outcome and height are checked to show that the
        // entry was not given up, nor reduced to its defaults.
        const JournalEntry& kept = journal.entries()[1];
        EXPECT_EQ(kept.printerName, q("Atelier"));
        EXPECT_EQ(kept.outcome, JournalEntry::Outcome::failure);
        EXPECT_EQ(kept.failureHeight, 3.5);
        EXPECT_EQ(kept.note, QString::fromUtf8(c.shown));
        // The bytes as they were stay in the copy; the journal is written again in UTF-8.
        EXPECT_EQ(readAll(path + q(".bak")), content);
        const PrintJournal reread(path);
        EXPECT_EQ(reread.entries(), journal.entries());
        EXPECT_TRUE(reread.setAsidePaths().isEmpty());
    }
}

TEST_F(PrintJournalTest, MembersOfALaterVersionAreWrittenBack)
{
    QJsonObject object = failure("Garage", 3.2, q("overhang")).toJson();
    // Two members that the entry does not know, one a text and one an array, and a version above
    // the one written here. Both kinds of value have to survive.
    object.insert(q("spoolId"), q("A-12"));
    object.insert(q("photos"), QJsonArray{q("a.jpg"), q("b.jpg")});
    object.insert(q("schemaVersion"), 3);
    writeAll(journalPath(), QJsonDocument(QJsonArray{object}).toJson());

    PrintJournal journal(journalPath());
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries()[0].outcome, JournalEntry::Outcome::failure);
    journal.append(success("Atelier", 1, 60));
    const QJsonArray array = QJsonDocument::fromJson(readAll(journalPath())).array();
    ASSERT_EQ(array.size(), 2);
    // Comparing whole objects covers the unknown members, the version of 3 and the known members
    // at once.
    EXPECT_EQ(array[0].toObject(), object);
    // Unknown members stay with the entry they came from; a new entry does not inherit them.
    EXPECT_FALSE(array[1].toObject().contains(q("spoolId")));
    EXPECT_FALSE(QFile::exists(backupPath()));
}

TEST_F(PrintJournalTest, OnlyObjectsWithAFileNameOrAnOutcomeAreEntries)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList files;
    };
    // A note or an id alone does not make an entry, but an outcome does, even without a name,
    // which is why the first case expects an empty file name. In the second the last object is cut
    // within its name and is dropped too. The copy is kept in all three, even where no entry comes
    // out.
    const Case cases[]{
        {"empty objects in an array",
         R"([{}, {"fileName": "a.gcode"}, {"note": "x"}, {"outcome": "failure"}])",
         {q("a.gcode"), QString()}},
        {"empty objects in a damaged file",
         R"([{}, {}, {"fileName": "a.gcode"}, {"id": 3}, {}, {"fileName": "b.g)",
         {q("a.gcode")}},
        {"nothing but empty objects", R"([{}, {}, {}, {})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        writeAll(path, c.content);
        PrintJournal journal(path);
        QStringList files;
        for (const JournalEntry& entry : journal.entries())
            files.append(entry.fileName);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(readAll(path + q(".bak")), c.content);
    }
}

TEST_F(PrintJournalTest, ReadingStopsAtTheElementLimitAndKeepsTheWholeFile)
{
    // A few entries, then more empty objects than a journal ever holds, cut short.
    QByteArray content = "[";
    for (int i = 0; i < 3; ++i)
        content += QJsonDocument(success("Garage", i, 60).toJson()).toJson(QJsonDocument::Compact) + ",";
    // The three entries come first and the empty objects alone reach the limit, so the named
    // object after them lies beyond what is read.
    content += QByteArray("{},").repeated(JournalReading::maximumElements);
    content += R"({"fileName": "after the limit.gcode"}, {)";
    // Below this size the file is read within the constructor, so the entries can be checked
    // without waiting.
    ASSERT_LE(content.size(), PrintJournal::readAtOnceBytes);
    writeAll(journalPath(), content);

    PrintJournal journal(journalPath());
    ASSERT_EQ(journal.entries().size(), 3u);
    EXPECT_EQ(journal.setAsidePaths(), QStringList{backupPath()});
    // tooLongBackup names the copy when reading stopped at a limit, beside the general list in
    // setAsidePaths. The entries past the limit now exist only in that copy.
    EXPECT_EQ(journal.tooLongBackup(), backupPath());
    EXPECT_EQ(readAll(backupPath()), content) << "the file is kept whole";
    EXPECT_EQ(PrintJournal(journalPath()).entries(), journal.entries());
}

TEST_F(PrintJournalTest, OnlyTheBeginningOfAnOversizedFileIsRead)
{
    QByteArray content = "[" + QJsonDocument(success("Garage", 1, 60).toJson()).toJson(QJsonDocument::Compact) + ",";
    // Spaces between elements are valid JSON, so this padding damages nothing; it only pushes the
    // Atelier entry past the number of bytes that are read.
    content += QByteArray(PrintJournal::maximumReadBytes, ' ');
    content += QJsonDocument(success("Atelier", 1, 60).toJson()).toJson(QJsonDocument::Compact) + "]";
    writeAll(journalPath(), content);

    PrintJournal journal(journalPath());
    ASSERT_TRUE(test::waitUntil([&] { return !journal.isLoading(); }));
    ASSERT_EQ(journal.entries().size(), 1u);
    EXPECT_EQ(journal.entries()[0].printerName, q("Garage"));
    EXPECT_EQ(journal.tooLongBackup(), backupPath());
    // The copy has the full size, so it includes the end of the file that was never read.
    EXPECT_EQ(QFileInfo(backupPath()).size(), content.size());
    EXPECT_EQ(PrintJournal(journalPath()).entries(), journal.entries());
}

// A valid journal of `count` entries, larger than what is read at once.
QByteArray longJournal(int count)
{
    QJsonArray array;
    // The weight follows the index, which makes the entries differ and lets a test recognise the
    // first by its 0 grams.
    for (int i = 0; i < count; ++i)
        array.append(success("Garage", i, 60).toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

TEST_F(PrintJournalTest, ALargeJournalIsReadOnAWorkerAndNothingIsWrittenBefore)
{
    const QByteArray content = longJournal(4000);
    // Were the file any smaller it would be read within the constructor, and isLoading would be
    // false below.
    ASSERT_GT(content.size(), PrintJournal::readAtOnceBytes);
    writeAll(journalPath(), content);

    PrintJournal journal(journalPath());
    int changes = 0;
    QObject::connect(&journal, &PrintJournal::entriesChanged, [&] { ++changes; });
    ASSERT_TRUE(journal.isLoading());
    EXPECT_TRUE(journal.entries().empty());
    // A print logged meanwhile is shown at once, written once the file is read.
    const JournalEntry logged = success("Atelier", 5, 60);
    journal.append(logged);
    EXPECT_EQ(journal.entries().size(), 1u);
    // Writing now would replace 4000 entries not yet read with the single one in memory, so the
    // append must not touch the file.
    EXPECT_EQ(readAll(journalPath()), content);

    ASSERT_TRUE(test::waitUntil([&] { return !journal.isLoading(); }));
    // 4000 from the file and the one logged meanwhile, which is placed after them although it was
    // in the list first.
    ASSERT_EQ(journal.entries().size(), 4001u);
    EXPECT_EQ(journal.entries().back(), logged);
    EXPECT_EQ(journal.entries()[0].grams, 0.0);
    // One change for the append and one for the entries that arrive from the file, however many
    // they are.
    EXPECT_EQ(changes, 2);
    const PrintJournal reread(journalPath());
    ASSERT_TRUE(test::waitUntil([&] { return !reread.isLoading(); }));
    EXPECT_TRUE(reread.entries() == journal.entries());
    EXPECT_FALSE(QFile::exists(backupPath()));
}

TEST_F(PrintJournalTest, ALargeDamagedJournalIsKeptAndWrittenBackOnceRead)
{
    // Only the end of the array is cut, as with the short journals, so all 4000 entries can still
    // be read.
    const QByteArray content = longJournal(4000).chopped(3);
    writeAll(journalPath(), content);
    PrintJournal journal(journalPath());
    ASSERT_TRUE(journal.isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return !journal.isLoading(); }));
    ASSERT_EQ(journal.entries().size(), 4000u);
    // The copy and the rewrite are done by the time isLoading turns false; waiting for that is
    // enough.
    EXPECT_EQ(readAll(backupPath()), content);
    const PrintJournal reread(journalPath());
    ASSERT_TRUE(test::waitUntil([&] { return !reread.isLoading(); }));
    EXPECT_TRUE(reread.entries() == journal.entries());
    EXPECT_TRUE(reread.setAsidePaths().isEmpty());
}

TEST_F(PrintJournalTest, AJournalClosedWhileItIsReadLeavesTheFileAsItWas)
{
    const QByteArray content = longJournal(4000);
    writeAll(journalPath(), content);
    {
        PrintJournal journal(journalPath());
        ASSERT_TRUE(journal.isLoading());
        // This entry is held in memory until the file is read. The journal closes before that, so
        // the entry is given up rather than written over a file that has not been taken in.
        journal.append(success("Atelier", 5, 60));
    }
    // Gives work still under way from the closed journal the chance to run, so that a late write
    // would show in the comparison.
    test::settle();
    EXPECT_EQ(readAll(journalPath()), content);
}

TEST_F(PrintJournalTest, EntriesWithTheSameIdAreGivenTheirOwn)
{
    const JournalEntry first = success("Garage", 1, 60);
    JournalEntry second = success("Atelier", 2, 60);
    // The same id three times over. It cannot stay so, since remove goes by the id and would take
    // all three away together.
    second.id = first.id;
    JournalEntry third = success("Bureau", 3, 60);
    third.id = first.id;
    writeAll(
        journalPath(),
        QJsonDocument(QJsonArray{first.toJson(), second.toJson(), third.toJson()}).toJson(QJsonDocument::Indented));

    PrintJournal journal(journalPath());
    ASSERT_EQ(journal.entries().size(), 3u);
    EXPECT_EQ(journal.entries()[0].id, first.id) << "the first keeps its id";
    EXPECT_NE(journal.entries()[1].id, first.id);
    EXPECT_NE(journal.entries()[2].id, first.id);
    EXPECT_NE(journal.entries()[1].id, journal.entries()[2].id);
    // Shared ids are put right by writing the file back, but nothing is lost by it, so no copy is
    // kept.
    EXPECT_FALSE(QFile::exists(backupPath()));
    // Written back once: the next launch reads the same ids.
    const PrintJournal reread(journalPath());
    EXPECT_EQ(reread.entries(), journal.entries());

    // With an id for each entry, removing the first leaves the other two.
    journal.remove(journal.entries()[0]);
    ASSERT_EQ(journal.entries().size(), 2u);
    EXPECT_EQ(journal.entries()[0].printerName, q("Atelier"));
}

TEST_F(PrintJournalTest, AJournalWhoseLockCannotBeTakenIsNeverWrittenHere)
{
    struct Case {
        const char* name;
        std::function<void(const QString& lockPath)> block;
        FileWriteError::Code cause;
    };
    // Each row puts something at the lock's path that cannot serve as a lock file, with the cause
    // to be reported. A folder counts the same whether it is empty or not. The link leads to an
    // existing regular file, so it is refused for being a link and not for where it points.
    const Case cases[]{
        {"an empty folder", [](const QString& lock) { ASSERT_TRUE(QDir().mkdir(lock)); },
         FileWriteError::Code::destinationIsFolder},
        {"a folder with a file in it",
         [](const QString& lock) {
             ASSERT_TRUE(QDir().mkdir(lock));
             writeAll(QDir(lock).filePath(q("keep.txt")), "precious");
         },
         FileWriteError::Code::destinationIsFolder},
        {"a named pipe", [](const QString& lock) { ASSERT_EQ(::mkfifo(lock.toLocal8Bit().constData(), 0600), 0); },
         FileWriteError::Code::notRegularFile},
        {"a link to a file elsewhere",
         [](const QString& lock) {
             writeAll(lock + q(".target"), "");
             ASSERT_TRUE(QFile::link(lock + q(".target"), lock));
         },
         FileWriteError::Code::other},
    };
    const QByteArray written = threeEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(q("journal.json"));
        writeAll(path, written);
        c.block(path + q(".lock"));
        // Two instances at once: neither may write, as neither can tell the other is there.
        PrintJournal first(path);
        PrintJournal second(path);
        for (PrintJournal* journal : {&first, &second}) {
            // No lock means no writing, but the entries can still be read. lockFailure tells this
            // apart from a lock that another instance holds.
            EXPECT_FALSE(journal->writesFile());
            ASSERT_TRUE(journal->lockFailure().has_value());
            EXPECT_EQ(journal->lockFailure()->code(), c.cause);
            EXPECT_EQ(journal->entries().size(), 3u);
            // append and remove leave the list alone as well as the file; otherwise the journal
            // would show entries that are never saved. As no save is tried, there is no
            // saveFailure either.
            journal->append(success("Atelier", 1, 60));
            journal->remove(journal->entries()[0]);
            EXPECT_EQ(journal->entries().size(), 3u);
            EXPECT_FALSE(journal->saveFailure().has_value());
        }
        EXPECT_EQ(readAll(path), written);
        EXPECT_FALSE(QFile::exists(path + q(".bak")));
    }
    // A damaged journal is not even kept aside and written back.
    QTemporaryDir folder;
    const QString path = folder.filePath(q("journal.json"));
    const QByteArray damaged = written.chopped(2);
    writeAll(path, damaged);
    // The lock path is blocked before the journal is opened, because the repair of a damaged file
    // would take place during opening.
    ASSERT_TRUE(QDir().mkdir(path + q(".lock")));
    const PrintJournal journal(path);
    EXPECT_EQ(journal.entries().size(), 3u);
    EXPECT_EQ(readAll(path), damaged);
    EXPECT_TRUE(journal.setAsidePaths().isEmpty());
}

TEST_F(PrintJournalTest, AJournalHeldByAnotherInstanceIsNeverWrittenHere)
{
    const QByteArray damaged = threeEntries().chopped(2);
    writeAll(journalPath(), damaged);
    // Held through a pointer so that the test can end this instance, and with it the lock, in the
    // middle.
    auto holder = std::make_unique<PrintJournal>(journalPath());
    ASSERT_TRUE(holder->writesFile());
    // Read after the holder has opened, since that opening repaired the damaged file; these are
    // the bytes the other instances must leave alone.
    const QByteArray written = readAll(journalPath());

    {
        PrintJournal other(journalPath());
        EXPECT_FALSE(other.writesFile());
        EXPECT_EQ(other.entries(), holder->entries());
        other.append(success("Atelier", 1, 60));
        other.remove(other.entries()[0]);
        EXPECT_EQ(other.entries().size(), 3u);
        EXPECT_FALSE(other.saveFailure().has_value());
        EXPECT_EQ(readAll(journalPath()), written);
    }
    {
        // Not even a damaged file is kept aside, or written back, by an instance without the lock.
        const QByteArray damagedAgain = written.chopped(2);
        // Written by the test itself, past the lock, to put a freshly damaged file in front of an
        // instance that may not repair it.
        writeAll(journalPath(), damagedAgain);
        PrintJournal other(journalPath());
        EXPECT_TRUE(other.setAsidePaths().isEmpty());
        EXPECT_EQ(readAll(journalPath()), damagedAgain);
        // The .bak name was taken by the holder's repair, so a copy made now would appear under
        // .bak.1.
        EXPECT_FALSE(QFile::exists(backupPath() + q(".1")));
        writeAll(journalPath(), written);
    }

    holder->append(success("Bureau", 1, 60));
    // The holder's list of 3 and its new entry make 4, none of them from `other`, whose append had
    // no effect.
    EXPECT_EQ(PrintJournal(journalPath()).entries().size(), 4u);
    // The lock goes with the instance that held it.
    holder.reset();
    PrintJournal next(journalPath());
    EXPECT_TRUE(next.writesFile());
    next.append(success("Bureau", 1, 60));
    // `next` started from the 4 entries in the file and could add a fifth, because the lock was
    // free again.
    EXPECT_EQ(PrintJournal(journalPath()).entries().size(), 5u);
}

} // namespace
} // namespace stratavue
