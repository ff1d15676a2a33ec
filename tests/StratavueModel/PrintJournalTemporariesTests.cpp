/*
 * Checks which files a starting PrintJournal clears away beside its journal. Each case fills a
 * fresh folder with names of the temporary form and names that just miss it, opens a journal there
 * and compares the whole folder listing with what should be left. When the lock is free the
 * journal takes it and the leftovers go; when a JournalFileLock made first holds it, the journal
 * still reads its entries but removes nothing.
 */
#include "Stratavue/Model/JournalFileLock.h"
#include "Stratavue/Model/PrintJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace stratavue {
namespace {

// Hidden is needed because the temporaries begin with a dot. The listing is sorted by name, as
// `expected` is before the two are compared.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What a write killed before its rename leaves beside the journal, and names that only look alike.
TEST(PrintJournalTemporaries, AStartRemovesTheTemporariesThatNoRunningInstanceOwns)
{
    const QByteArray journal = R"([{"date":"2026-03-01T14:05:09Z","fileName":"part.gcode","outcome":"success"}])";
    // A temporary is a dot, the name of the journal or of a backup, another dot and eight letters
    // or digits. The names in `kept` each break that form: "short" has five characters, "Ab3d-f9h"
    // a hyphen, and others lack the leading dot or belong to other.json.
    const QStringList left{QStringLiteral(".journal.json.Ab3dEf9h"), QStringLiteral(".journal.json.bak.0Zz99Zz9"),
                           QStringLiteral(".journal.json.bak.2.qwertyui")};
    const QStringList kept{
        QStringLiteral(".journal.json.lock"),     QStringLiteral(".journal.json.short"),
        QStringLiteral(".journal.json.Ab3d-f9h"), QStringLiteral(".other.json.Ab3dEf9h"),
        QStringLiteral("journal.json"),           QStringLiteral("journal.json.Ab3dEf9h"),
        QStringLiteral("journal.json.bak"),       QStringLiteral("journal.json.lock"),
    };
    struct Case {
        const char* name;
        bool heldElsewhere;
    };
    const Case cases[] = {
        {"no other instance", false},
        // Another instance writes the journal: what lies beside it may be its write in progress.
        {"another instance holds the journal", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("journal.json"));
        // Declared before `opened` and outliving it, so the lock is held for the whole life of the
        // journal under test.
        std::optional<JournalFileLock> other;
        if (c.heldElsewhere)
            other.emplace(path);
        for (const QString& name : left + kept) {
            // The lock file is not written by hand: it appears when `other` or `opened` takes the
            // lock, which is why it is expected in both cases.
            if (name != QStringLiteral("journal.json.lock"))
                writeAll(folder.filePath(name), name == QStringLiteral("journal.json") ? journal : QByteArray(journal));
        }
        // A folder and a link of a temporary's name are no file of the writer's.
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral(".journal.json.f0lder00")));
        ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("journal.json")),
                                folder.filePath(QStringLiteral(".journal.json.s1mlink0"))));

        const PrintJournal opened(path);
        EXPECT_EQ(opened.writesFile(), !c.heldElsewhere);
        EXPECT_EQ(opened.entries().size(), 1u);
        QStringList expected =
            kept + QStringList{QStringLiteral(".journal.json.f0lder00"), QStringLiteral(".journal.json.s1mlink0")};
        if (c.heldElsewhere)
            expected += left;
        expected.sort();
        EXPECT_EQ(entriesOf(folder.path()), expected);
    }
}

} // namespace
} // namespace stratavue
