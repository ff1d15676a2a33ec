/*
 * Runs the journal window over a journal file in a temporary folder and follows the data from the
 * file to the screen: notices, empty state, rows, outcome cells, printer cards, deletion with undo
 * and the hand-off to the companion. An entry appended to the journal has to reach the table, the
 * cards and the disk with no further call. The fixture's helpers add entries, select rows by file
 * name and read back both the table and the file. Damaged, blocked and long journals get a path of
 * their own, since the fixture's journal holds its file for the whole test.
 */
#include "Stratavue/Journal/JournalEmptyState.h"
#include "Stratavue/Journal/JournalNotice.h"
#include "Stratavue/Journal/JournalStatsHeader.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Journal/JournalTableModel.h"
#include "Stratavue/Journal/JournalTexts.h"
#include "Stratavue/Journal/JournalViewModel.h"
#include "Stratavue/Journal/JournalWindow.h"
#include "Stratavue/Journal/PrinterStatsCard.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"

#include "JournalTestSupport.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTextDocument>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Fixed days of one month make the order by date the same on each run. The day has to lie between
// 1 and 31, or the date is invalid.
QDateTime day(int d, int hour = 12) { return QDateTime(QDate(2026, 3, d), QTime(hour, 0), Qt::UTC); }

// A journal on a temporary file, its settings, and the window over them.
class JournalWindowTest : public ::testing::Test {
protected:
    JournalWindowTest() { test::ensureApplication(); }

    // Has to name the file the journal member below is built on; with another name the checks on
    // disk would find no file and see no entries.
    QString journalPath() const { return settings.file.path(q("journal.json")); }

    // The file's entries as the next launch would read them.
    QJsonArray fileEntries() const
    {
        // A file that can't be opened and one that isn't valid JSON both give an empty array, so a
        // test that expects names fails on its comparison.
        QFile file(journalPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    // The names come in the order of the file, which is the journal's own order and not the one
    // the table is sorted in.
    QStringList fileNamesOnDisk() const
    {
        QStringList names;
        for (const QJsonValue& value : fileEntries())
            names.append(value.toObject().value(q("fileName")).toString());
        return names;
    }

    // The texts come in the order of the rows on screen, so the result changes with the sorting.
    QStringList column(int column) const
    {
        QStringList texts;
        const QAbstractItemModel* model = window->table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, column).data().toString());
        return texts;
    }

    // Replaces the whole selection: names without a row are passed over, and an empty list clears
    // it. Each match covers the first to the last column, because selectedRows() counts a row only
    // when all its columns are selected.
    void select(const QStringList& fileNames)
    {
        QAbstractItemModel* model = window->table()->model();
        QItemSelection selection;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (fileNames.contains(model->index(row, JournalTableModel::file).data().toString()))
                selection.select(model->index(row, 0), model->index(row, JournalTableModel::columns - 1));
        }
        window->table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    // The returned copy carries the entry's id, with which a test can name the entry later, as the
    // context menu does.
    JournalEntry add(const char* file, const char* printer, double grams, double seconds, int dayOfMonth)
    {
        const JournalEntry entry = test::journalEntry(file, printer, grams, seconds, day(dayOfMonth));
        journal.append(entry);
        return entry;
    }

    // The order of these members matters. The journal's path comes from the settings and the
    // window needs both, so they are built in this order; destruction runs the other way and takes
    // the window down before the journal it shows.
    test::TestSettings settings;
    PrintJournal journal{settings.file.path(q("journal.json"))};
    // Held by pointer so that a test can build the window again, for instance under another
    // locale.
    std::unique_ptr<JournalWindow> window = std::make_unique<JournalWindow>(journal, settings.settings);
};

TEST_F(JournalWindowTest, EmptyJournalShowsTheEmptyStateUntilTheFirstEntry)
{
    EXPECT_TRUE(window->isShowingEmptyState());
    EXPECT_EQ(window->emptyState()->title()->text(), q("Journal vide"));
    EXPECT_EQ(window->windowTitle(), q("Journal d’impression"));
    // With no row selected the deletion is disabled, whereas the hand-off is hidden altogether.
    EXPECT_FALSE(window->deleteAction()->isEnabled());
    EXPECT_FALSE(window->deductAction()->isVisible());
    EXPECT_GE(window->minimumWidth(), 760);
    EXPECT_EQ(window->size(), JournalWindow::defaultSize);

    add("cube.gcode", "MK4", 10, 600, 1);
    EXPECT_FALSE(window->isShowingEmptyState());
    EXPECT_EQ(window->table()->model()->rowCount(), 1);
    EXPECT_EQ(window->statsHeader()->cards().size(), 1u);
}

TEST_F(JournalWindowTest, NoticeTellsWhatWasSetAsideAndWhatCouldNotBeSaved)
{
    // The windows here are never shown, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the notice would appear if its window did.
    EXPECT_FALSE(window->notice()->isVisibleTo(window.get())) << "nothing to say";

    // A journal cut short by two bytes: its entries are shown, and the user learns where the file went.
    add("cube.gcode", "MK4", 10, 600, 1);
    add("vase.gcode", "MK4", 20, 900, 2);
    QFile file(journalPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The missing bytes include the array's closing bracket, so the file is no longer valid JSON
    // although both entries can still be read from it.
    const QByteArray damaged = file.readAll().chopped(2);
    file.close();
    // Another file: the fixture's journal holds its own, and only its holder writes a journal.
    const QString damagedPath = settings.file.path(q("damaged.json"));
    QFile damagedFile(damagedPath);
    ASSERT_TRUE(damagedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damagedFile.write(damaged);
    // Closed before the journal opens the path, as part of the content could otherwise still sit
    // in the buffer.
    damagedFile.close();
    PrintJournal reopened(damagedPath);
    JournalWindow reopenedWindow(reopened, settings.settings);
    EXPECT_EQ(reopenedWindow.table()->model()->rowCount(), 2);
    ASSERT_TRUE(reopenedWindow.notice()->isVisibleTo(&reopenedWindow));
    const QString backup = damagedPath + q(".bak");
    // The text may hold zero-width spaces (U+200B), at which a long path can wrap; they are taken
    // out to compare the words alone.
    EXPECT_EQ(reopenedWindow.notice()->text().remove(QChar(0x200b)), AppStrings::journalSetAside(backup));

    // A save the disk refuses: the entry stays, the notice says so until a save succeeds.
    {
        // The journal is far longer than the limit, so the save fails. The limit ends with the
        // block, and the append after it can save again.
        const test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isActive());
        reopened.append(test::journalEntry("clip.gcode", "MK4", 2, 60, day(3)));
    }
    EXPECT_EQ(reopenedWindow.table()->model()->rowCount(), 3);
    // Both messages stand together, one to a line, the file set aside before the failed save.
    EXPECT_EQ(reopenedWindow.notice()->text().remove(QChar(0x200b)),
              AppStrings::journalSetAside(backup) + QLatin1Char('\n') +
                  AppStrings::journalSaveFailed(q("fichier trop volumineux pour ce système")));
    // One good save ends the failure, and its line goes. The message on the file set aside stays,
    // since that still holds.
    reopened.append(test::journalEntry("pot.gcode", "MK4", 30, 1200, day(4)));
    EXPECT_EQ(reopenedWindow.notice()->text().remove(QChar(0x200b)), AppStrings::journalSetAside(backup));
    // Read by a further journal while the first one still holds the file: two entries recovered,
    // the refused one and this last one make four. The refused entry was therefore written by the
    // later save.
    EXPECT_EQ(PrintJournal(damagedPath).entries().size(), 4u);
}

TEST_F(JournalWindowTest, NoticeTellsThatAnotherInstanceHoldsTheJournal)
{
    add("cube.gcode", "MK4", 10, 600, 1);
    // The lock works between two journals of one process as well, so no second program is needed
    // to play the other instance. The entry is still read and shown, only writing is left to the
    // holder.
    PrintJournal other(journalPath());
    JournalWindow otherWindow(other, settings.settings);
    ASSERT_TRUE(otherWindow.notice()->isVisibleTo(&otherWindow));
    EXPECT_EQ(otherWindow.notice()->text(), AppStrings::journalHeldElsewhere());
    EXPECT_EQ(otherWindow.table()->model()->rowCount(), 1);
    EXPECT_FALSE(window->notice()->isVisibleTo(window.get())) << "the holder has nothing to say";
}

TEST_F(JournalWindowTest, NoticeTellsThatTheJournalsLockCannotBeTaken)
{
    add("cube.gcode", "MK4", 10, 600, 1);
    // Another journal, with a folder where its lock would be.
    const QString path = settings.file.path(q("blocked.json"));
    // The copy gives the blocked journal an entry, so that the row count below can prove that
    // reading works without the lock.
    QFile::copy(journalPath(), path);
    ASSERT_TRUE(QDir().mkdir(path + q(".lock")));
    PrintJournal blocked(path);
    JournalWindow blockedWindow(blocked, settings.settings);
    ASSERT_TRUE(blockedWindow.notice()->isVisibleTo(&blockedWindow));
    // The notice names the lock's path and not the journal's, since that is where the user has to
    // clear the way.
    EXPECT_EQ(blockedWindow.notice()->text().remove(QChar(0x200b)),
              AppStrings::journalLockUnavailable(path + q(".lock"), q("un dossier porte déjà ce nom")));
    EXPECT_EQ(blockedWindow.table()->model()->rowCount(), 1);
}

TEST_F(JournalWindowTest, ALongJournalSaysItIsBeingReadThenShowsItsEntries)
{
    QJsonArray array;
    // The remainder keeps the day between 1 and 28: entry 27 falls on the 28th and entry 28 on the
    // 1st again.
    for (int i = 0; i < 4000; ++i)
        array.append(test::journalEntry("cube.gcode", "MK4", 10, 600, day(1 + i % 28)).toJson());
    const QString longPath = settings.file.path(q("long.json"));
    QFile file(longPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(array).toJson());
    file.close();

    PrintJournal longJournal(longPath);
    JournalWindow longWindow(longJournal, settings.settings);
    // Checked before any turn of the event loop. Were the file short enough to be read at once,
    // the texts below would be those of a journal already read.
    ASSERT_TRUE(longJournal.isLoading());
    EXPECT_TRUE(longWindow.isShowingEmptyState());
    // The empty state serves for the loading too, with another title and without its description.
    EXPECT_EQ(longWindow.emptyState()->title()->text(), AppStrings::journalLoading());
    EXPECT_FALSE(longWindow.emptyState()->description()->isVisibleTo(&longWindow));

    ASSERT_TRUE(test::waitUntil([&] { return !longJournal.isLoading(); }));
    EXPECT_FALSE(longWindow.isShowingEmptyState());
    EXPECT_EQ(longWindow.table()->model()->rowCount(), 4000);
    EXPECT_EQ(longWindow.statsHeader()->cards().size(), 1u);
    // The title is set back although the empty state is now hidden; a journal emptied later must
    // not claim that it is being read.
    EXPECT_EQ(longWindow.emptyState()->title()->text(), q("Journal vide"));
}

TEST_F(JournalWindowTest, RowsSortNewestFirstThenByTheHeaderNeverChangingTheJournal)
{
    // Texts sort as the user's language does; the C locale would compare code points.
    const QLocale previous;
    // French is the default only while the window is built, so the sort has to take its language
    // at that moment and keep it. The fixture's own window was built under the former locale,
    // hence the new one.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    window = std::make_unique<JournalWindow>(journal, settings.settings);
    QLocale::setDefault(previous);
    add("b10.gcode", "MK4", 30, 60, 2);
    add("B2.gcode", "Bambu", 5, 7200, 5);
    add("a.gcode", "Ender", 12.5, 59.9, 3);
    const QStringList journalOrder{q("b10.gcode"), q("B2.gcode"), q("a.gcode")};

    // With no header clicked, the days 5, 3 and 2 come newest first.
    EXPECT_EQ(column(JournalTableModel::file), (QStringList{q("B2.gcode"), q("a.gcode"), q("b10.gcode")}));

    struct Case {
        const char* name;
        int column;
        Qt::SortOrder order;
        QStringList files;
    };
    // The file names tell three ways of sorting apart. Code points would give B2, a, b10; ignoring
    // case but comparing digit by digit would give a, b10, B2; with numbers taken by value 2 comes
    // before 10, so the order is a, B2, b10. The masses do the same: as text "5 g" would come
    // after "30 g".
    const Case cases[] = {
        {"date ascending", JournalTableModel::date, Qt::AscendingOrder, {q("b10.gcode"), q("a.gcode"), q("B2.gcode")}},
        {"file names as the language sorts them, digits by value",
         JournalTableModel::file,
         Qt::AscendingOrder,
         {q("a.gcode"), q("B2.gcode"), q("b10.gcode")}},
        {"printer descending",
         JournalTableModel::printer,
         Qt::DescendingOrder,
         {q("b10.gcode"), q("a.gcode"), q("B2.gcode")}},
        {"mass by value", JournalTableModel::mass, Qt::AscendingOrder, {q("B2.gcode"), q("a.gcode"), q("b10.gcode")}},
        {"duration by value",
         JournalTableModel::duration,
         Qt::DescendingOrder,
         {q("B2.gcode"), q("b10.gcode"), q("a.gcode")}},
    };
    QHeaderView* header = window->table()->horizontalHeader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the indicator is what a click on the header does, and the table sorts by it.
        header->setSortIndicator(c.column, c.order);
        EXPECT_EQ(column(JournalTableModel::file), c.files);
    }
    // The outcome column does not sort: the last order and its indicator stay.
    header->setSortIndicator(JournalTableModel::outcome, Qt::AscendingOrder);
    // The duration column was sorted by the last case of the table, number 4, so a case added
    // after it has to be reflected here too.
    EXPECT_EQ(header->sortIndicatorSection(), JournalTableModel::duration);
    EXPECT_EQ(column(JournalTableModel::file), cases[4].files);

    QStringList inJournal;
    for (const JournalEntry& entry : journal.entries())
        inJournal.append(entry.fileName);
    // Sorting only rearranges the view: the journal and its file keep the order in which the
    // entries were appended.
    EXPECT_EQ(inJournal, journalOrder);
    EXPECT_EQ(fileNamesOnDisk(), journalOrder);

    // The cells of the mass and duration columns: rounded grams, the nearest minute.
    header->setSortIndicator(JournalTableModel::date, Qt::AscendingOrder);
    // By date the rows are b10, a and B2, so 12.5 g stands in the middle and rounds up to 13 g. Of
    // the durations, 60 s is one minute, but 59.9 s stays under a minute although the nearest
    // minute would be 1.
    EXPECT_EQ(column(JournalTableModel::mass), (QStringList{q("30 g"), q("13 g"), q("5 g")}));
    EXPECT_EQ(column(JournalTableModel::duration), (QStringList{q("1 min"), q("moins d’une minute"), q("2 h 00")}));
}

TEST_F(JournalWindowTest, OutcomeCellsShowTheHeightAndTheNoteAsPlainText)
{
    struct Case {
        const char* name;
        JournalEntry::Outcome outcome;
        std::optional<double> height;
        const char* note;
        const char* text;
    };
    // The cell joins the outcome, the height and one line of the note. A height keeps at most one
    // decimal, so 12.25 becomes 12,3 and 12.0 becomes 12. Of the note it takes the first line that
    // isn't blank, trimmed: the leading empty line and the spaces around "décollé" go, and with a
    // blank note the dash goes too.
    const Case cases[] = {
        {"success", JournalEntry::Outcome::success, std::nullopt, "", "Réussie"},
        {"failure without height", JournalEntry::Outcome::failure, std::nullopt, "", "Échec"},
        {"height with a fraction", JournalEntry::Outcome::failure, 12.25, "<b>coin</b> & bord",
         "Échec à 12,3 mm — <b>coin</b> & bord"},
        {"whole height", JournalEntry::Outcome::failure, 12.0, "", "Échec à 12 mm"},
        {"an ampersand alone", JournalEntry::Outcome::success, std::nullopt, "PLA & PETG", "Réussie — PLA & PETG"},
        {"the first written line", JournalEntry::Outcome::failure, std::nullopt, "\n  décollé  \npuis spaghetti",
         "Échec — décollé"},
        {"a blank note", JournalEntry::Outcome::success, std::nullopt, "  \n ", "Réussie"},
    };
    const QLocale::Language language = QLocale().language();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalEntry entry = test::journalEntry("part.gcode", "MK4", 1, 1, day(1));
        entry.outcome = c.outcome;
        entry.failureHeight = c.height;
        entry.note = q(c.note);
        journal.append(entry);
        // Each entry is removed at the end of its turn, so row 0 is the one just appended.
        const QModelIndex cell = window->table()->model()->index(0, JournalTableModel::outcome);
        EXPECT_EQ(cell.data().toString(), q(c.text));
        // The tooltip holds the whole note as typed, read as markup by the tooltip.
        const QString tooltip = cell.data(Qt::ToolTipRole).toString();
        // A blank note is not an empty one: two spaces and a line break still give a tooltip,
        // although the cell shows nothing of them.
        if (entry.note.isEmpty()) {
            EXPECT_TRUE(tooltip.isEmpty());
        } else {
            // Qt decides by itself whether a tooltip is markup. If it took this one for plain
            // text, the user would see the escapes instead of the characters they stand for.
            EXPECT_TRUE(Qt::mightBeRichText(tooltip));
            QTextDocument shown;
            shown.setHtml(tooltip);
            // Turned back into text, the markup has to give the note exactly, with its line
            // breaks, its leading spaces and its literal "b" tags.
            EXPECT_EQ(shown.toPlainText(), entry.note);
        }
        EXPECT_FALSE(cell.data(Qt::DecorationRole).value<QIcon>().isNull());
        journal.remove(entry);
    }
    QLocale::setDefault(QLocale(language));
}

TEST_F(JournalWindowTest, CardsSumEachPrinterMostPrintsFirst)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The card for Garage adds the grams as the rows show them, 3 + 10 + 0 = 13, and 5400 s and
    // 1800 s, which make 2 h 00. One failure out of three prints is 33 %.
    add("a.gcode", "Garage", 2.5, 5400, 1);
    add("b.gcode", "Garage", 10, 1800, 2);
    JournalEntry failed = test::journalEntry("c.gcode", "Garage", 0.4, 0, day(3));
    failed.outcome = JournalEntry::Outcome::failure;
    journal.append(failed);
    add("d.gcode", "", 1, 1080, 4);

    const auto& cards = window->statsHeader()->cards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->nameText(), q("Garage"));
    EXPECT_EQ(cards[0]->printsText(), q("3 impressions · 1 échec (33\u202f%)"));
    EXPECT_EQ(cards[0]->usageText(), q("13 g · 2 h 00"));
    // Prints without a printer name share a card of their own, which has no name to show but still
    // takes its height.
    EXPECT_EQ(cards[1]->nameText(), QString());
    EXPECT_EQ(cards[1]->printsText(), q("1 impression · 0 échec (0\u202f%)"));
    EXPECT_EQ(cards[1]->usageText(), q("1 g · 18 min"));
    EXPECT_GT(cards[1]->sizeHint().height(), 0);
    // The space before the percent sign belongs to the language: French has a narrow one that
    // doesn't break (U+202F), English none.
    EXPECT_EQ(JournalTexts::percentText(0.5, QLocale(QLocale::English)), q("50%"));
    QLocale::setDefault(previous);
}

TEST_F(JournalWindowTest, CardsAddUpTheRowsAsTheTableShowsThem)
{
    // Each printer's rows, and what its card says: the sums of the rows' figures as shown, which
    // the rounded sums of the stored values (in brackets) are not.
    struct Case {
        const char* printer;
        std::vector<std::pair<double, double>> rows; // grams, seconds
        const char* usage;
    };
    // Each value is rounded before it is added. Three prints of 90 s show 2 min each and make 6
    // min, while their 270 s would be 4.5 min and round to 5. In the row with 3599 s and 59 s, the
    // first shows as 60 min and the second as under a minute, which adds nothing, so the sum stays
    // at 1 h 00.
    const Case cases[]{
        {"fractions that round down", {{10.4, 600}, {4.4, 600}}, "14 g · 20 min"},    // [15 g]
        {"halves that round up", {{2.5, 600}, {2.5, 600}}, "6 g · 20 min"},           // [5 g]
        {"under half a gram each", {{0.4, 60}, {0.4, 60}, {0.4, 60}}, "0 g · 3 min"}, // [1 g]
        {"half minutes that round up", {{1, 90}, {1, 90}, {1, 90}}, "3 g · 6 min"},   // [5 min]
        {"a print under a minute counts none", {{1, 3599}, {1, 59}}, "2 g · 1 h 00"}, // [1 h 01]
        {"fractions of seconds", {{1, 5430.9}, {1, 1530.5}}, "2 g · 1 h 57"},         // [1 h 56]
        {"whole figures", {{12, 3600}, {3, 1800}}, "15 g · 1 h 30"},
    };
    // The day runs on over all the printers. The sixteen rows get the 1st to the 16th, so the
    // table can't grow past 31 rows without leaving the month.
    int dayOfMonth = 1;
    for (const Case& c : cases) {
        for (const auto& [grams, seconds] : c.rows)
            add("part.gcode", c.printer, grams, seconds, dayOfMonth++);
    }
    const auto& cards = window->statsHeader()->cards();
    // Each case's name serves as its printer's name, so the names have to differ for each case to
    // get its own card.
    ASSERT_EQ(cards.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        // The cards are ordered by their number of prints and not as the cases are, so each one is
        // found by its name.
        const auto card = std::find_if(cards.begin(), cards.end(),
                                       [&](const PrinterStatsCard* each) { return each->nameText() == q(c.printer); });
        ASSERT_NE(card, cards.end());
        EXPECT_EQ((*card)->usageText(), q(c.usage));
        // The same figures from the rows' own texts.
        std::int64_t grams = 0;
        std::int64_t minutes = 0;
        const QAbstractItemModel* model = window->table()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, JournalTableModel::printer).data().toString() != q(c.printer))
                continue;
            // The number stands before the space, as in "14 g"; a text without a number there
            // would count as 0.
            grams += model->index(row, JournalTableModel::mass).data().toString().section(u' ', 0, 0).toLongLong();
            const QString text = model->index(row, JournalTableModel::duration).data().toString();
            const QStringList duration = text.split(u' ');
            // This text has no figure to read, and the card counts such a print as no minutes.
            if (text == AppStrings::durationUnderAMinute())
                continue;
            // Two parts are minutes alone, such as "20 min". Three parts are hours and minutes: "1
            // h 30" gives 1 * 60 + 30 = 90.
            minutes += duration.size() == 2 ? duration[0].toLongLong()
                                            : duration[0].toLongLong() * 60 + duration[2].toLongLong();
        }
        // The card has to agree with what a user would get by adding up the visible rows, and not
        // only with the text written in the case.
        EXPECT_EQ(JournalTexts::usageText({grams, minutes}), (*card)->usageText());
    }
}

TEST_F(JournalWindowTest, DeleteSavesPerEntryAndUndoAppendsThemBackWithoutRedo)
{
    add("a.gcode", "MK4", 1, 60, 1);
    add("b.gcode", "MK4", 2, 60, 2);
    add("c.gcode", "MK4", 3, 60, 3);
    add("d.gcode", "MK4", 4, 60, 4);

    // The window's keys, live without a menu of their own.
    for (QAction* action : {window->undoAction(), window->redoAction(), window->deleteAction()})
        EXPECT_TRUE(window->actions().contains(action)) << action->objectName().toStdString();
    EXPECT_EQ(window->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(window->redoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_TRUE(window->deleteAction()->shortcuts().contains(QKeySequence(QKeySequence::Delete)));

    // Triggering a disabled action does nothing, so no empty step may land on the undo stack
    // either.
    window->deleteAction()->trigger();
    EXPECT_EQ(journal.entries().size(), 4u) << "nothing selected, nothing deleted";
    EXPECT_FALSE(window->undoAction()->isEnabled());

    select({q("a.gcode"), q("b.gcode"), q("d.gcode")});
    EXPECT_EQ(window->viewModel().selection().size(), 3);
    EXPECT_TRUE(window->deleteAction()->isEnabled());

    int saves = 0;
    // The journal reports each change by itself, so counting the signals shows how many steps a
    // deletion of several rows is made of.
    QObject::connect(&journal, &PrintJournal::entriesChanged, [&] { ++saves; });
    window->deleteAction()->trigger();
    // Three entries are removed one by one, each with its own change, yet they form a single step
    // to undo.
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(fileNamesOnDisk(), QStringList{q("c.gcode")});
    EXPECT_TRUE(window->viewModel().selection().isEmpty());
    EXPECT_FALSE(window->deleteAction()->isEnabled());
    EXPECT_EQ(window->undoStack()->undoText(), q("Supprimer"));
    EXPECT_TRUE(window->undoAction()->isEnabled());
    EXPECT_EQ(window->undoAction()->text(), q("Annuler Supprimer"));

    saves = 0;
    window->undoAction()->trigger();
    EXPECT_EQ(saves, 3);
    // Back at the end of the file, in the order they were deleted; not selected again.
    EXPECT_EQ(fileNamesOnDisk(), (QStringList{q("c.gcode"), q("a.gcode"), q("b.gcode"), q("d.gcode")}));
    EXPECT_TRUE(window->table()->selectionModel()->selectedRows().isEmpty());
    // Undoing leaves nothing to redo, unlike the usual undo stack. The trigger below makes sure
    // that even a direct call deletes nothing again.
    EXPECT_FALSE(window->redoAction()->isEnabled());
    EXPECT_FALSE(window->undoAction()->isEnabled());
    window->redoAction()->trigger();
    EXPECT_EQ(journal.entries().size(), 4u);

    // A new launch reads back exactly what the window shows.
    PrintJournal reread(journalPath());
    // Whole entries are compared in order, so ids, dates and notes have to survive the file too,
    // not only the names.
    EXPECT_EQ(reread.entries(), journal.entries());
}

TEST_F(JournalWindowTest, SelectionSurvivesEntriesAddedElsewhere)
{
    add("a.gcode", "MK4", 1, 60, 1);
    add("b.gcode", "MK4", 2, 60, 2);
    select({q("a.gcode")});
    // The new entry is the newest and enters at row 0, which moves a.gcode from row 1 to row 2.
    // The selection has to follow the entry and not the row number.
    add("c.gcode", "MK4", 3, 60, 3);
    const QModelIndexList rows = window->table()->selectionModel()->selectedRows(JournalTableModel::file);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().data().toString(), q("a.gcode"));
    // The view model keeps a selection of its own, which has to agree with the table's after the
    // rows have moved.
    EXPECT_EQ(window->viewModel().selection().size(), 1);
}

TEST_F(JournalWindowTest, DeductIsOfferedForOneEntryOfAtLeastAGramWhenTheCompanionIsThere)
{
    test::CompanionDesktop desktop;
    test::UrlCatcher catcher(q("spoolhaven"));
    const JournalEntry heavy = add("heavy.gcode", "MK4", 12.5, 60, 1);
    add("light.gcode", "MK4", 0.4, 60, 2);
    JournalEntry odd = test::journalEntry("odd.gcode", "MK4", 5, 60, day(3));
    // The label isn't a known material, so the URL carries "?" in its place and the text after the
    // "&" never reaches the companion.
    odd.material = q("PLA&grams=1000");
    journal.append(odd);

    struct Case {
        const char* name;
        bool enabled;
        bool installed;
        QStringList selected;
        const char* url; // empty: no deduct button
    };
    // The hand-off needs the setting, the installed app and exactly one selected row of at least
    // one whole gram; each case without a URL breaks one of these. The mass of light.gcode, 0.4 g,
    // rounds to 0, while 12.5 g goes out as 13.
    const Case cases[] = {
        {"setting off", false, true, {q("heavy.gcode")}, ""},
        {"not installed", true, false, {q("heavy.gcode")}, ""},
        {"rounded up", true, true, {q("heavy.gcode")}, "spoolhaven://consume?grams=13&material=PLA"},
        {"below a gram", true, true, {q("light.gcode")}, ""},
        {"two rows", true, true, {q("heavy.gcode"), q("odd.gcode")}, ""},
        {"no row", true, true, {}, ""},
        {"unknown label", true, true, {q("odd.gcode")}, "spoolhaven://consume?grams=5&material=?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.installed)
            desktop.install();
        else
            QFile::remove(desktop.applicationsFolder() + q("/app.spoolhaven.desktop"));
        settings.settings.setSpoolhavenEnabled(c.enabled);
        // The first cases all select the same row. Clearing the selection in between makes each
        // one a real change, as selecting the same row again would send no signal, and the window
        // could keep its answer from the case before.
        select({});
        select(c.selected);
        EXPECT_EQ(window->deductAction()->isVisible(), *c.url != 0);
        // The button and the view model are asked separately, since a button that shows without a
        // URL behind it would do nothing when clicked.
        const auto url = window->viewModel().deductURL(window->viewModel().selectedEntries());
        EXPECT_EQ(url ? QString::fromLatin1(url->toEncoded()) : QString(), q(c.url));
    }

    desktop.install();
    settings.settings.setSpoolhavenEnabled(true);
    // The loop ended with odd.gcode selected, so the row to hand over is chosen anew.
    select({q("heavy.gcode")});
    window->deductAction()->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.front().toEncoded(), QByteArray("spoolhaven://consume?grams=13&material=PLA"));
    EXPECT_EQ(journal.entries().size(), 3u) << "handing over changes nothing in the journal";

    // The context menu of one row offers the hand-off, then the deletion; of no known row, nothing.
    std::unique_ptr<QMenu> menu(window->contextMenu({heavy.id}));
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), q("journalDeduct"));
    EXPECT_EQ(actions[1]->objectName(), q("journalDelete"));
    // The menu's action works on the same journal as the window's key, and the file is written
    // before trigger() returns.
    actions[1]->trigger();
    EXPECT_EQ(fileNamesOnDisk(), (QStringList{q("light.gcode"), q("odd.gcode")}));
    // An id without an entry gives null rather than an empty menu, so a caller has to check the
    // result before showing it.
    EXPECT_EQ(window->contextMenu({QUuid::createUuid()}), nullptr);
}

} // namespace
} // namespace stratavue
