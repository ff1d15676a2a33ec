/*
 * Exercises the detection of INI files that Qt would not read as they stand, and the copy made
 * before such a file is written over. The first two tests feed raw text to the checks: one looks
 * for an open quote, the other compares the text with the keys a real QSettings found. The rest
 * run the whole rescue on an open store and then inspect the disk. A rescue has to come before the
 * first write through the same store, since that write replaces the original content.
 */
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/SettingsFileRescue.h"
#include "Stratavue/Model/StudioSettings.h"

#include "tests/support/ScratchDisk.h"
#include "tests/support/TemporarySettings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// A file that cannot be opened reads as empty, so a missing copy shows up as a mismatch with the
// expected bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The baseline that must trigger nothing: no quotes, no backslashes, and each key once on a line
// of its own.
const QByteArray cleanFile = "[General]\ncost.spoolPrice=31.5\nstudio.plate=smoothPEI\n";

TEST(SettingsFileRescue, UnclosedQuotes)
{
    struct Case {
        const char* name;
        QByteArray ini;
        bool unclosed;
    };
    // Escaped quotes do not count. In the first unclosed case the value opens with a bare quote,
    // the two around id are escaped, and no bare quote follows, so the answer is true. A backslash
    // at a line end carries the quoted value on to the next line, where it may still close.
    const Case cases[] = {
        {"plain values", cleanFile, false},
        {"a quoted value", "[General]\na=\"x, y\"\n", false},
        {"an escaped quote inside", "[General]\na=\"say \\\"hi\\\"\"\n", false},
        {"a quote in a comment", "[General]\na=1 ; don\"t\n", false},
        {"a quote in a section name", "[Gen\"eral]\na=1\n", false},
        {"closed on a continued line", "[General]\na=\"x\\\ny\"\n", false},
        {"never closed", "[General]\nlive.printers=\"[{\\\"id\\\":1}]\ncost.spoolPrice=30\n", true},
        {"never closed on the last line", "[General]\na=1\nb=\"x", true},
        {"never closed, Windows line ends", "[General]\r\na=\"x\r\nb=1\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsFileRescue::hasUnclosedQuote(c.ini), c.unclosed);
    }
}

TEST(SettingsFileRescue, SettingsQtDidNotReadAsTheyStand)
{
    struct Case {
        const char* name;
        QByteArray ini;
        // Full key names in the form allKeys gives them: the group and a slash come first, except
        // for keys under [General], which have no prefix.
        QStringList missed;
    };
    // An odd backslash at a line end joins the next line to it, while an escaped pair does not.
    // With "junk line\" before cost.energyPrice=0.3, Qt sees one line and never sets that key, but
    // cost.spoolPrice on the following line is read, so only cost.energyPrice is missed. A key
    // repeated on separate lines is not missed, because the later value is the one read.
    const Case cases[] = {
        {"plain values", cleanFile, {}},
        {"a value ending in an escaped backslash", "[General]\na=C:\\\\dir\\\\\nb=2\n", {}},
        {"sections in any case, groups and lists as Qt writes them",
         "k=0\n[general]\nK=1\n[live]\nprinters=2\n[recent]\n1\\path=/a b\nsize=1\n[a%20b]\nc=1\n",
         {}},
        {"comments and spaces", "[General]\n; x=1\n  spaced  =  2\n", {}},
        {"a line ending in a backslash takes the next setting",
         "[General]\njunk line\\\ncost.energyPrice=0.3\ncost.spoolPrice=30\n",
         {q("cost.energyPrice")}},
        {"a value ending in a backslash takes the next setting", "[General]\na=1\\\nb=2\nc=3\n", {q("b")}},
        {"a section header taken by the line before", "[General]\njunk\\\n[cost]\nrate=1\n", {q("cost/rate")}},
        {"windows line ends", "[General]\r\na=1\\\r\nb=2\r\n", {q("b")}},
        // Qt keeps the first value: the later one, the one the file means, is on the joined line.
        {"a key written again on a line taken by the one before", "[General]\na=1\njunk\\\na=3\n", {q("a")}},
        {"a key written again after a value ending in a backslash", "[General]\na=1\nx=2\\\na=3\n", {q("a")}},
        {"the same, Windows line ends", "[General]\r\na=1\r\nx=2\\\r\na=3\r\n", {q("a")}},
        {"a key written again after an open quote", "[General]\na=1\nx=\"2\\\"\na=3\n", {q("a")}},
        {"a backslash in a comment joins nothing", "[General]\na=1 ; note\\\nb=2\n", {}},
        {"a key written twice on lines of their own", "[General]\na=1\na=3\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SettingsFile file;
        file.writeRaw(c.ini);
        const auto store = file.open();
        // The same bytes go to the file and to the check, so a difference comes from Qt's parsing
        // alone.
        EXPECT_EQ(SettingsFileRescue::keysNotRead(c.ini, store->allKeys()), c.missed);
    }
}

TEST(SettingsFileRescue, AFileReadCleanlyIsLeftAlone)
{
    test::TemporaryStore missing;
    EXPECT_EQ(SettingsFileRescue::rescue(*missing.settings), SettingsFileRescue{});

    test::SettingsFile file;
    file.writeRaw(cleanFile);
    const auto store = file.open();
    EXPECT_EQ(SettingsFileRescue::rescue(*store), SettingsFileRescue{});
    // Hidden files are listed too, so a copy under any name in this folder would fail the test.
    EXPECT_EQ(QDir(file.folderPath()).entryList(QDir::Files | QDir::Hidden), QStringList{q("settings.ini")});
}

TEST(SettingsFileRescue, AFileQtCannotReadCleanlyIsCopiedBeforeTheFirstWrite)
{
    struct Case {
        const char* name;
        QByteArray ini;
    };
    const Case cases[] = {
        {"a bad line", "[General]\nthis line means nothing\ncost.spoolPrice=31.5\n[broken\ncost.spoolWeight=750\n"},
        // Qt reads every later line into the quoted value, and says nothing.
        {"an unbalanced quote", "[General]\nstudio.plate=\"smoothPEI\ncost.spoolPrice=31.5\n"},
        // Qt reads the next line as the same one, and says nothing: the price would move into a group.
        {"a line ending in a backslash", "[General]\njunk line\\\ncost.energyPrice=0.3\ncost.spoolPrice=30\n"},
        // Qt reads the earlier price: the later one would be written over at the first write.
        {"a key written again past a backslash", "[General]\ncost.spoolPrice=20\njunk\\\ncost.spoolPrice=30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SettingsFile file;
        file.writeRaw(c.ini);
        // An earlier copy is never replaced.
        QFile earlier(file.path() + q(".bak"));
        // With .bak already taken, the copy has to go to the next free name, .bak.1, and leave
        // this content untouched.
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier copy");
        earlier.close();

        test::TemporaryStore unused; // makes the application
        const auto store = file.open();
        const SettingsFileRescue rescue = SettingsFileRescue::rescue(*store);
        EXPECT_EQ(rescue.outcome, SettingsFileRescue::Outcome::copied);
        EXPECT_EQ(rescue.copyPath, file.path() + q(".bak.1"));
        EXPECT_EQ(readAll(file.path() + q(".bak")), QByteArray("earlier copy"));
        EXPECT_EQ(readAll(rescue.copyPath), c.ini);

        // The first write keeps only what Qt read; the copy keeps the file as it was.
        InMemoryKeyStore keys;
        // Built only after the rescue, on the same store, so that the copy already exists when the
        // settings write.
        StudioSettings settings(*store, keys);
        settings.setAnalyzesOnOpen(false);
        // Shows that the write has reached the disk by now; without it, the next check would prove
        // nothing about the copy surviving a write.
        EXPECT_NE(readAll(file.path()), c.ini);
        EXPECT_EQ(readAll(rescue.copyPath), c.ini);
    }
}

TEST(SettingsFileRescue, ACopyThatCannotBeMadeSaysWhy)
{
    const auto disk = test::ScratchDisk::mount(64 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    test::TemporaryStore unused; // makes the application
    const QString path = QString::fromStdString((disk->root() / "Stratavue.conf").string());
    {
        // The block closes the file, and so flushes it, before the disk turns read-only. The line
        // without an equals sign is what makes a copy necessary.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nthis line means nothing\n");
    }
    ASSERT_TRUE(disk->makeReadOnly());
    QSettings store(path, QSettings::IniFormat);
    const SettingsFileRescue rescue = SettingsFileRescue::rescue(store);
    EXPECT_EQ(rescue.outcome, SettingsFileRescue::Outcome::notCopied);
    // Stops the test here when no failure is given, as the next line dereferences it.
    ASSERT_TRUE(rescue.failure.has_value());
    EXPECT_EQ(rescue.failure->code(), FileWriteError::Code::readOnly);
}

} // namespace
} // namespace stratavue
