/*
 * Brings the journal window into its notable states, keeps a picture of each and checks a few
 * facts on the way. Each test makes French the default locale before it builds the app and sets
 * the former one again on its last line. The states come from what lies on disk: no journal, a
 * damaged one, one that is too long, one held by another instance, or a folder in the place of the
 * lock. The window is waited for until it is exposed, and only then pictured.
 */
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Journal/JournalNotice.h"
#include "Stratavue/Journal/JournalWindow.h"
#include "Stratavue/Journal/SpoolhavenLink.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/JournalReading.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include "JournalTestSupport.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TestAppEnvironment.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// The platform's name ends the file name, so that runs on two platforms, such as offscreen and
// xcb, don't overwrite each other's pictures.
void keepPicture(QWidget* window, const QString& name)
{
    // Layouts settle over a few turns of the event loop.
    test::keepPicture(test::settledPicture(window), q("StratavueJournal"),
                      name + QLatin1Char('-') + QGuiApplication::platformName());
}

TEST(JournalScreenshots, EmptyAndFilledJournal)
{
    test::ensureApplication();
    // The French the texts are written in, with its dates and numbers.
    const QLocale previous;
    // A default-constructed QLocale copies the default of that moment, so the former one has to be
    // taken before this call.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    // Declared before the app, so the moved application folders are still in place when the app is
    // destroyed.
    test::CompanionDesktop desktop;
    desktop.install();
    StratavueApp app(test::temporaryEnvironment(store, keys));
    app.settings().setSpoolhavenEnabled(true);

    JournalWindow* window = app.showJournalWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    keepPicture(window, q("empty"));

    const QDateTime now = QDateTime::currentDateTime();
    struct Row {
        const char* file;
        const char* printer;
        double grams;
        double seconds;
        int daysAgo;
        std::optional<double> failedAt;
        const char* note;
    };
    // The last two rows tell two ways of adding apart. 5430 s is 90.5 min and 1530 s is 25.5 min;
    // rounded first they give 91 + 26 = 117 min, or 1 h 57, while their sum of 6960 s is 116 min.
    // Likewise 10.4 g and 4.4 g give 14 g as shown, but 14.8 g, so 15 g, when added first.
    const Row rows[] = {
        {"support-de-ventilateur-pour-imprimante-avec-buse-de-0,4-mm-version-finale.gcode", "Prusa MK4", 48.6, 15420, 9,
         std::nullopt, ""},
        {"boîtier & couvercle.gcode", "Prusa MK4", 112.4, 26100, 6, 18.4, "décollé dans le coin"},
        {"tour de température PETG.gcode", "Bambu Lab A1", 21.2, 3300, 3, std::nullopt, ""},
        {"clip.gcode", "Bambu Lab A1", 2.5, 780, 1, 0.6, ""},
        // The card adds up these two rows as they are shown: 10 g and 4 g, 1 h 31 and 26 min.
        {"vase spirale.gcode", "Creality K1", 10.4, 5430, 0, std::nullopt, ""},
        {"socle.gcode", "Creality K1", 4.4, 1530, 2, std::nullopt, ""},
    };
    for (const Row& row : rows) {
        JournalEntry entry =
            test::journalEntry(row.file, row.printer, row.grams, row.seconds, now.addDays(-row.daysAgo));
        if (row.failedAt) {
            entry.outcome = JournalEntry::Outcome::failure;
            entry.failureHeight = row.failedAt;
        }
        entry.note = q(row.note);
        app.journal().append(entry);
    }
    // With the newest print first, row 1 is clip.gcode, printed one day ago and failed at 0.6 mm.
    window->table()->selectRow(1);
    keepPicture(window, q("entries"));
    window->resize(JournalWindow::minimumContentSize);
    keepPicture(window, q("entries-smallest"));
    EXPECT_EQ(window->table()->model()->rowCount(), 6);

    // The inspector's link, at the inspector's narrowest width.
    SpoolhavenLink link(112.4, FilamentInfo::Material::petg, app.settings());
    link.setFixedWidth(228);
    link.show();
    // The URL is there only once the companion has been found, which may be after show().
    ASSERT_TRUE(test::waitUntil([&] { return link.url().has_value(); }));
    // A hidden link asks for no height, so the size is taken again now that its text shows.
    link.adjustSize();
    keepPicture(&link, q("inspector-link"));
    QLocale::setDefault(previous);
}

TEST(JournalScreenshots, NoticeOfADamagedJournalAndAFailedSave)
{
    test::ensureApplication();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    const StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
    {
        // This journal lives only inside the block. While it exists it holds the file, and the
        // app's journal below would come up as the second instance instead of the one that repairs
        // the damage.
        PrintJournal earlier(*environment.journalPath);
        const QDateTime now = QDateTime::currentDateTime();
        earlier.append(test::journalEntry("support de ventilateur.gcode", "Prusa MK4", 48.6, 15420, now.addDays(-3)));
        earlier.append(test::journalEntry("boîtier & couvercle.gcode", "Prusa MK4", 112.4, 26100, now.addDays(-1)));
        earlier.append(test::journalEntry("clip.gcode", "Bambu Lab A1", 2.5, 780, now));
    }
    // Damaged by hand: the last entry loses its end.
    QFile file(*environment.journalPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The cut falls just before the last "note" key, which leaves the last object and the array
    // open while the two entries before it stay whole.
    file.write(bytes.left(bytes.lastIndexOf("\"note\"")));
    file.close();

    StratavueApp app(environment);
    JournalWindow* window = app.showJournalWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->notice()->isVisible());
    keepPicture(window, q("notice-set-aside"));
    {
        // The limit makes only this append's save fail. It ends with the block, before the next
        // picture is written to a file.
        const test::FileSizeLimit limit(64);
        // Without a working limit the save would succeed, and the picture below would show no
        // failure.
        ASSERT_TRUE(limit.isActive());
        app.journal().append(
            test::journalEntry("vase spirale.gcode", "Creality K1", 35.0, 5400, QDateTime::currentDateTime()));
    }
    keepPicture(window, q("notice-save-failed"));
    window->resize(JournalWindow::minimumContentSize);
    keepPicture(window, q("notice-save-failed-smallest"));
    QLocale::setDefault(previous);
}

TEST(JournalScreenshots, AJournalHeldElsewhereBeingReadAndTooLong)
{
    test::ensureApplication();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    const StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
    const QString path = *environment.journalPath;
    // More entries than are read at once, then, past the element limit, nothing but empty objects.
    QByteArray content = "[";
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 5000; ++i) {
        // Each entry is one minute older than the one before, so the first one written is the
        // newest.
        const JournalEntry entry =
            test::journalEntry("support de ventilateur.gcode", "Prusa MK4", 48.6, 15420, now.addSecs(-60 * i));
        content += QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact) + ",";
    }
    // The empty objects alone reach the limit whatever its value; the 5000 entries before them and
    // the one after them take the count past it. That last one carries no comma, as JSON allows
    // none before the closing bracket.
    content += QByteArray("{},").repeated(static_cast<qsizetype>(JournalReading::maximumElements));
    content += "{}]";
    {
        // Leaving the block closes the file, so the whole content is on disk before the app opens
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    StratavueApp app(environment);
    JournalWindow* window = app.showJournalWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Reading goes on while the window shows and may end at any moment, so this picture is
    // optional. It is kept only if the journal is still loading after the grab, which proves that
    // it shows that state. A plain grab is used, as settling takes turns of the event loop in
    // which the reading could end.
    if (app.journal().isLoading()) {
        const QImage picture = window->grab().toImage();
        if (app.journal().isLoading())
            test::keepPicture(picture, q("StratavueJournal"), q("loading-") + QGuiApplication::platformName());
    }
    ASSERT_TRUE(test::waitUntil([&] { return !app.journal().isLoading(); }));
    EXPECT_EQ(app.journal().tooLongBackup(), path + q(".bak"));
    keepPicture(window, q("notice-too-long"));

    // A second instance over the same journal.
    PrintJournal other(path);
    JournalWindow otherWindow(other, app.settings());
    otherWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&otherWindow));
    ASSERT_TRUE(test::waitUntil([&] { return !other.isLoading(); }));
    EXPECT_FALSE(other.writesFile());
    keepPicture(&otherWindow, q("notice-held-elsewhere"));
    otherWindow.resize(JournalWindow::minimumContentSize);
    keepPicture(&otherWindow, q("notice-held-elsewhere-smallest"));

    // A folder where the journal's lock would be.
    const QString blockedPath = path + q(".blocked.json");
    // A lock file can't be created where a folder has its name, so the journal is refused its lock
    // without any other instance being there.
    ASSERT_TRUE(QDir().mkdir(blockedPath + q(".lock")));
    PrintJournal blocked(blockedPath);
    blocked.append(test::journalEntry("clip.gcode", "Bambu Lab A1", 2.5, 780, now));
    JournalWindow blockedWindow(blocked, app.settings());
    blockedWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&blockedWindow));
    EXPECT_FALSE(blocked.writesFile());
    keepPicture(&blockedWindow, q("notice-lock-unavailable"));
    blockedWindow.resize(JournalWindow::minimumContentSize);
    keepPicture(&blockedWindow, q("notice-lock-unavailable-smallest"));
    QLocale::setDefault(previous);
}

} // namespace
} // namespace stratavue
