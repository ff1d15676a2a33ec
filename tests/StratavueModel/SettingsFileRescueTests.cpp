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

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray cleanFile = "[General]\ncost.spoolPrice=31.5\nstudio.plate=smoothPEI\n";

TEST(SettingsFileRescue, UnclosedQuotes)
{
    struct Case {
        const char* name;
        QByteArray ini;
        bool unclosed;
    };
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

TEST(SettingsFileRescue, AFileReadCleanlyIsLeftAlone)
{
    test::TemporaryStore missing;
    EXPECT_EQ(SettingsFileRescue::rescue(*missing.settings), SettingsFileRescue{});

    test::SettingsFile file;
    file.writeRaw(cleanFile);
    const auto store = file.open();
    EXPECT_EQ(SettingsFileRescue::rescue(*store), SettingsFileRescue{});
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SettingsFile file;
        file.writeRaw(c.ini);
        // An earlier copy is never replaced.
        QFile earlier(file.path() + q(".bak"));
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
        StudioSettings settings(*store, keys);
        settings.setAnalyzesOnOpen(false);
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
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nthis line means nothing\n");
    }
    ASSERT_TRUE(disk->makeReadOnly());
    QSettings store(path, QSettings::IniFormat);
    const SettingsFileRescue rescue = SettingsFileRescue::rescue(store);
    EXPECT_EQ(rescue.outcome, SettingsFileRescue::Outcome::notCopied);
    ASSERT_TRUE(rescue.failure.has_value());
    EXPECT_EQ(rescue.failure->code(), FileWriteError::Code::readOnly);
}

} // namespace
} // namespace stratavue
