/*
 * Tests the list of recent documents: its empty text, the order and age of its rows, rebuilding,
 * and the shortening of long names. Each test hands setDocuments() a list of paths and a fixed
 * current time, so the ages do not depend on the clock, and then reads the rows back. A click on a
 * row reaches the callback given to the list, which records the path in opened.
 */
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Welcome/RecentDocumentRow.h"
#include "Stratavue/Welcome/RecentDocumentsList.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include "WelcomeTestSupport.h"

#include <QLabel>
#include <QTest>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Members are initialised in the order they are declared, and that order matters: the application
// must exist before the list, a widget, is built, and opened before the callback that writes to
// it.
struct ListFixture : ::testing::Test {
    // The application comes before the list.
    const bool applicationReady = (test::ensureApplication(), true);
    test::Files files;
    QStringList opened;
    RecentDocumentsList list{[this](const QString& path) { opened.append(path); }};
    // Whole seconds: file systems keep no more for the comparison to matter.
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(9, 0));
};

TEST_F(ListFixture, EmptyListShowsItsText)
{
    list.setDocuments({}, now);
    list.show();
    EXPECT_TRUE(list.rows().isEmpty());
    ASSERT_NE(list.emptyText(), nullptr);
    EXPECT_TRUE(list.emptyText()->isVisible());
    EXPECT_EQ(list.emptyText()->text(), AppStrings::noRecentDocuments());
    const auto* heading = list.findChild<QLabel*>(q("recentDocumentsHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), AppStrings::recentDocuments());
}

TEST_F(ListFixture, RowsKeepTheGivenOrderAndTellTheirAge)
{
    // Ages are set relative to now: three days back reads "il y a 3 jours", 2 × 3600 seconds "il y
    // a 2 heures" and one day "hier".
    const QString old = files.makeModifiedAt(q("old.gcode"), now.addDays(-3));
    const QString recent = files.makeModifiedAt(q("recent.stl"), now.addSecs(-2 * 3600));
    const QString gone = files.path(q("gone.3mf"));
    const QString yesterday = files.makeModifiedAt(q("yesterday.gcode"), now.addDays(-1));
    // Neither sorted by age nor free of duplicates: old.gcode comes twice and must get two rows.
    const QStringList paths{old, gone, recent, yesterday, old};
    list.setDocuments(paths, now);
    list.show();
    EXPECT_FALSE(list.emptyText()->isVisible());

    struct Expected {
        const char* name;
        const char* date;
    };
    // The missing file has no modification time to tell, so its date is empty while its name still
    // shows.
    const Expected expected[]{{"old.gcode", "il y a 3 jours"},
                              {"gone.3mf", ""},
                              {"recent.stl", "il y a 2 heures"},
                              {"yesterday.gcode", "hier"},
                              {"old.gcode", "il y a 3 jours"}};
    ASSERT_EQ(list.rows().size(), 5);
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(expected[index].name);
        const RecentDocumentRow* row = list.rows()[index];
        EXPECT_EQ(row->path(), paths[index]);
        EXPECT_EQ(row->fileName(), q(expected[index].name));
        EXPECT_EQ(row->accessibleName(), q(expected[index].name));
        EXPECT_EQ(row->dateText(), q(expected[index].date));
    }
    // A deleted file keeps its row with an icon, and still asks to be opened.
    EXPECT_FALSE(recentDocumentIcon(gone).isNull());
    // Row 1 is gone.3mf, the file that was never created.
    QTest::mouseClick(list.rows()[1], Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{gone});
}

TEST_F(ListFixture, RebuildingReplacesTheRows)
{
    const QString a = files.make(q("a.gcode"));
    const QString b = files.make(q("b.gcode"));
    list.setDocuments({a, b}, now);
    list.setDocuments({b}, now);
    ASSERT_EQ(list.rows().size(), 1);
    EXPECT_EQ(list.rows()[0]->path(), b);
    // Counts the child widgets as well as rows(): rows still waiting for a deferred deletion would
    // be found here.
    EXPECT_EQ(list.findChildren<RecentDocumentRow*>().size(), 1);
}

TEST_F(ListFixture, LongNameIsElidedInTheMiddle)
{
    const QString name = q("support-bracket-for-the-left-side-of-the-enclosure-version-12-final.gcode");
    const QString path = files.makeModifiedAt(name, now.addDays(-4));
    list.setDocuments({path}, now);
    // Makes the list too narrow for the name, while the height stays what the list asks for.
    list.resize(320, list.sizeHint().height());
    list.show();
    // value(0) gives a null pointer for an empty list, which the next check reports, where
    // indexing would be out of range.
    const RecentDocumentRow* row = list.rows().value(0);
    ASSERT_NE(row, nullptr);
    const QString shown = row->shownName();
    EXPECT_NE(shown, name);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Both ends must survive the cut, so the reader still sees how the name starts and which type
    // of file it is.
    EXPECT_TRUE(shown.startsWith(q("supp"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(q(".gcode"))) << shown.toStdString();
}

} // namespace
} // namespace stratavue
