/*
 * Drives the welcome window over a real StratavueApp: the switch between onboarding and start
 * screen, the ways of opening a file, the recent list and the alert for a file that can't be
 * opened. A test prepares files or settings, calls make() to build and show the window, acts on
 * its widgets and usually calls settle() before checking. That wait matters because a file joins
 * the recent list after it has been read, not when it is asked for. The window and the document
 * controller belong to the same application, so a test can act on one and check the other.
 */
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Welcome/DropZone.h"
#include "Stratavue/Welcome/OnboardingView.h"
#include "Stratavue/Welcome/RecentDocumentRow.h"
#include "Stratavue/Welcome/RecentDocumentsList.h"
#include "Stratavue/Welcome/WelcomeStrings.h"
#include "Stratavue/Welcome/WelcomeWindow.h"

#include "WelcomeTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestAppEnvironment.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <string_view>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// A welcome window over a real application (settings, document controller) on temporary
// stores, with standard error captured.
struct WelcomeFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the stores, the files and the captured lines
    // outlive the application and the window.
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    test::Files files;
    std::unique_ptr<StratavueApp> app;
    // Filled by the callback set in make(), one entry for each call, with the line end kept.
    QStringList errorLines;
    QTemporaryDir examplesRoot;
    std::unique_ptr<WelcomeWindow> window;

    // Tests on this fixture start past the onboarding; a derived fixture passes false to begin
    // with it.
    explicit WelcomeFixture(bool seenOnboarding = true)
    {
        // On a first run the key is left unset instead of being stored as false. It is written
        // before the application is created.
        if (seenOnboarding)
            store.settings->setValue(q("hasSeenOnboarding"), true);
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        app = std::make_unique<StratavueApp>(environment);
    }

    ~WelcomeFixture() override
    {
        // The window was given pointers to the application's settings and controller, so it has to
        // go first.
        window.reset();
        app.reset();
    }

    // Builds a window on the application's own settings and controller, and shows it. A later call
    // destroys the previous window once the new one is built, so references from earlier calls
    // must not be used after it.
    WelcomeWindow& make()
    {
        WelcomeWindow::Environment environment;
        environment.settings = &app->settings();
        environment.documents = &app->documents();
        environment.opener = [](const QUrl&) { return true; };
        environment.exampleRoots = QStringList{examplesRoot.path()};
        environment.writeError = [this](const QString& line) { errorLines.append(line); };
        environment.reducesMotion = true;
        window = std::make_unique<WelcomeWindow>(environment);
        window->show();
        return *window;
    }

    DocumentController& documents() { return app->documents(); }

    // Lets the queued opens run, then waits until every document window has read its file:
    // a file enters the recent list once read.
    void settle()
    {
        // An open that is still queued may have no document window yet. Without this turn, the
        // wait below could find nothing loading and end at once.
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::waitUntil([this] {
            for (DocumentWindow* opened : documents().documentWindows()) {
                // Loading is the one phase that holds the wait. Leaving it does not mean the file
                // was read well, and with no document window the wait ends immediately.
                if (opened->session().document().phase().kind == DocumentViewModel::Phase::Kind::loading)
                    return false;
            }
            return true;
        }));
    }

    // The rows that lie wholly inside the scroller's visible height.
    static int wholeRows(WelcomeWindow& welcome)
    {
        auto* scroller = welcome.findChild<QWidget*>(q("recentDocumentsScroller"));
        int whole = 0;
        for (RecentDocumentRow* row : welcome.recentDocumentsList()->rows()) {
            // The row's bottom edge is taken in the scroller's coordinates. In a scroller 150
            // high, a row 40 high that starts at 100 ends at 140 and counts; one that starts at
            // 120 ends at 160 and does not.
            const QPoint bottom = row->mapTo(scroller, QPoint(0, row->height()));
            whole += bottom.y() <= scroller->height() ? 1 : 0;
        }
        return whole;
    }
};

struct FirstRunFixture : WelcomeFixture {
    FirstRunFixture() : WelcomeFixture(false) {}
};

TEST_F(FirstRunFixture, OnboardingFirstThenTheStartScreenWithItsRecents)
{
    const QString earlier = files.make(q("earlier.gcode"));
    // Opened before the window exists, so the start screen must pick up an entry that was already
    // listed, not one it saw arrive.
    ASSERT_NE(documents().openDocument(earlier), nullptr);
    settle();
    WelcomeWindow& welcome = make();
    EXPECT_TRUE(welcome.isShowingOnboarding());
    ASSERT_NE(welcome.onboarding(), nullptr);
    EXPECT_EQ(welcome.dropZone(), nullptr);

    // Skipping stores the setting, and the start screen replaces the onboarding in the same window
    // before click() returns.
    welcome.onboarding()->skipButton()->click();
    EXPECT_TRUE(app->settings().hasSeenOnboarding());
    EXPECT_FALSE(welcome.isShowingOnboarding());
    ASSERT_NE(welcome.dropZone(), nullptr);
    EXPECT_EQ(welcome.recents(), QStringList{QFileInfo(earlier).canonicalFilePath()});
    EXPECT_EQ(welcome.recentDocumentsList()->rows().size(), 1);
    EXPECT_TRUE(welcome.isVisible());
}

TEST_F(WelcomeFixture, ReplayingTheOnboardingSwapsTheContentAtOnce)
{
    WelcomeWindow& welcome = make();
    EXPECT_FALSE(welcome.isShowingOnboarding());
    // No event loop turn separates the setter from the assertion, so the swap has to happen inside
    // the call.
    app->settings().setHasSeenOnboarding(false);
    ASSERT_TRUE(welcome.isShowingOnboarding());
    EXPECT_EQ(welcome.onboarding()->page(), OnboardingPage::welcome);
    // Every new onboarding starts on the first page.
    welcome.onboarding()->step(2);
    // Going to true and back to false ends one onboarding and starts another, so the page reached
    // by step(2) must not carry over. The view is asked for again because the first one has been
    // replaced.
    app->settings().setHasSeenOnboarding(true);
    app->settings().setHasSeenOnboarding(false);
    EXPECT_EQ(welcome.onboarding()->page(), OnboardingPage::welcome);
}

TEST_F(WelcomeFixture, EveryWayOfChoosingOpensTheFileAndMovesItToTheTop)
{
    const QString chosen = files.make(q("chosen.gcode"));
    // A model that reads: only a file that has been read enters the recent list.
    const QString dropped = files.path(q("dropped.stl"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(test::fixturePath("cube20-ascii.stl").string()), dropped));
    const QString older = files.make(q("older.gcode"));
    // The example is found in an examples folder below the root given to the window, not in the
    // root itself.
    QDir().mkpath(examplesRoot.filePath(q("examples")));
    const QString example = examplesRoot.filePath(q("examples/vase.gcode"));
    ASSERT_TRUE(QFile::copy(files.make(q("vase-source.gcode")), example));
    // Opened first, so the three files chosen after it push it down to the fourth and last row.
    ASSERT_NE(documents().openDocument(older), nullptr);
    settle();
    WelcomeWindow& welcome = make();

    // Answers in place of the file panel, so the button's click goes on without anyone choosing.
    documents().setFileChooser([&](QWidget*) { return QStringList{chosen}; });
    welcome.dropZone()->openButton()->click();
    settle();
    EXPECT_NE(documents().windowFor(chosen), nullptr);
    EXPECT_EQ(welcome.recents().value(0), QFileInfo(chosen).canonicalFilePath());

    EXPECT_TRUE(welcome.dropZone()->handleDrop({QUrl::fromLocalFile(dropped)}));
    settle();
    EXPECT_NE(documents().windowFor(dropped), nullptr);
    EXPECT_EQ(welcome.recents().value(0), QFileInfo(dropped).canonicalFilePath());

    QMenu* menu = welcome.dropZone()->exampleMenu();
    // Emitted by hand, as a menu does when it opens, so that its entries are filled without a
    // popup on screen.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions()[0]->trigger();
    settle();
    EXPECT_NE(documents().windowFor(example), nullptr);
    EXPECT_EQ(welcome.recents().value(0), QFileInfo(example).canonicalFilePath());

    // The oldest entry, clicked in the list, comes back to the top.
    RecentDocumentRow* last = welcome.recentDocumentsList()->rows().last();
    ASSERT_EQ(last->path(), QFileInfo(older).canonicalFilePath());
    // Its document is still open from the start of the test; choosing it again must move the entry
    // all the same.
    last->click();
    settle();
    EXPECT_EQ(welcome.recents().value(0), QFileInfo(older).canonicalFilePath());
    EXPECT_EQ(welcome.recentDocumentsList()->rows().first()->path(), QFileInfo(older).canonicalFilePath());
    // The list keeps the room of its rows, without a turn of its own: nothing scrolls away.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    // Four files were opened: older, chosen, dropped and the example. Choosing older twice adds no
    // second entry, so four whole rows are the full list.
    EXPECT_EQ(wholeRows(welcome), 4);

    EXPECT_TRUE(errorLines.isEmpty());
    EXPECT_EQ(welcome.failureAlert(), nullptr);
    EXPECT_TRUE(welcome.isVisible());
}

TEST_F(WelcomeFixture, CancelledPanelChangesNothing)
{
    WelcomeWindow& welcome = make();
    // An empty list is what the chooser returns when the panel is cancelled. It must count neither
    // as a file nor as a failure.
    documents().setFileChooser([](QWidget*) { return QStringList{}; });
    welcome.dropZone()->openButton()->click();
    settle();
    EXPECT_TRUE(documents().documentWindows().isEmpty());
    EXPECT_EQ(welcome.failureAlert(), nullptr);
    EXPECT_TRUE(errorLines.isEmpty());
}

// Keeps the messages of the application's own logging categories while it lives: what the
// application itself would print to standard error.
class ApplicationMessages {
public:
    // The message handler belongs to the whole process. The previous one is kept for the
    // destructor to restore, so nested instances must end in reverse order, and the list is
    // emptied because it outlives an instance.
    ApplicationMessages()
    {
        kept().clear();
        previous_ = qInstallMessageHandler(&ApplicationMessages::keep);
    }
    ~ApplicationMessages() { qInstallMessageHandler(previous_); }
    // A copy would put the previous handler back a second time, possibly over one installed since.
    ApplicationMessages(const ApplicationMessages&) = delete;
    ApplicationMessages& operator=(const ApplicationMessages&) = delete;

    // Static because Qt takes a plain function as handler, with no object passed along: keep() has
    // no instance to write to.
    static QStringList& kept()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void keep(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // The null check comes first because a string_view can't be built from a null pointer.
        // Messages of other categories are dropped, not handed to the previous handler.
        if (context.category != nullptr && std::string_view(context.category).starts_with("com.orvalent.stratavue"))
            kept().append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
    }

    QtMessageHandler previous_ = nullptr;
};

TEST_F(WelcomeFixture, DeletedRecentFileWritesTheLineAndShowsTheAlert)
{
    // The name holds a tag and an entity, which a label reading it as rich text would not show as
    // written.
    const QString doomed = files.make(q("doomed <b>&amp;.gcode"));
    ASSERT_NE(documents().openDocument(doomed), nullptr);
    settle();
    // Taken before the removal, since a missing file has no canonical path.
    const QString canonical = QFileInfo(doomed).canonicalFilePath();
    // With its document window gone, the click has to open the file again instead of finding it
    // open.
    for (DocumentWindow* documentWindow : documents().documentWindows())
        delete documentWindow;
    ASSERT_TRUE(QFile::remove(doomed));
    WelcomeWindow& welcome = make();
    ASSERT_EQ(welcome.recentDocumentsList()->rows().size(), 1);
    EXPECT_TRUE(welcome.recentDocumentsList()->rows()[0]->dateText().isEmpty());

    // Installed just before the click: the failure must be told through writeError alone, with
    // nothing logged beside it.
    const ApplicationMessages messages;
    welcome.recentDocumentsList()->rows()[0]->click();
    settle();
    const QString name = q("doomed <b>&amp;.gcode");
    // One line, in French, and nothing else from the application.
    ASSERT_EQ(errorLines.size(), 1);
    EXPECT_EQ(errorLines[0],
              q("ouverture impossible (") + name + q(")\u00a0: il n’existe pas ou plus à cet endroit\n"));
    EXPECT_TRUE(messages.kept().isEmpty()) << messages.kept().join(u'\n').toStdString();
    EXPECT_EQ(welcome.failedToOpen(), std::optional<QString>(name));
    QMessageBox* alert = welcome.failureAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), AppStrings::failureTitle());
    EXPECT_EQ(alert->text(), AppStrings::failureTitle());
    // The file is said to be gone, not unreadable.
    EXPECT_EQ(alert->informativeText(), AppStrings::welcomeFileGone(name));
    EXPECT_EQ(alert->informativeText(),
              q("«\u00a0") + name +
                  q("\u00a0» n’est plus à cet endroit\u00a0: il a été déplacé, renommé ou supprimé."));
    // This is the name Qt gives the label inside a QMessageBox. It isn't part of the public
    // interface, so the null check guards against a Qt that names it differently.
    const auto* informative = alert->findChild<QLabel*>(q("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    // Wide enough for a title bar to show the whole title.
    EXPECT_GE(alert->width(), widthForWholeTitle(*alert));
    // The entry may be taken off the list; OK, the default, leaves it.
    auto* remove = alert->findChild<QPushButton*>(q("removeFromRecents"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->text(), q("Retirer de la liste"));
    auto* ok = alert->findChild<QPushButton*>(q("ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());

    // A second failure while the alert shows replaces the name; a file that was never in the
    // list offers no removal.
    welcome.open(files.path(q("other.gcode")));
    // There is no settle() before these checks: the failure is reported within open(), and the
    // alert already on screen is updated instead of a second one being stacked over it.
    EXPECT_EQ(welcome.failureAlert(), alert);
    EXPECT_EQ(welcome.failedToOpen(), std::optional<QString>(q("other.gcode")));
    EXPECT_EQ(alert->informativeText(), AppStrings::welcomeFileGone(q("other.gcode")));
    EXPECT_FALSE(remove->isVisible());
    EXPECT_EQ(errorLines.size(), 2);

    ok->click();
    settle();
    EXPECT_FALSE(welcome.failedToOpen().has_value());
    // processEvents() does not deliver deferred deletions, so the closed alert could outlive
    // settle(). Sending them here destroys it, and failureAlert() must then be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(welcome.failureAlert(), nullptr);
    EXPECT_TRUE(welcome.isVisible());
    // The entry stays in the list.
    EXPECT_EQ(welcome.recents(), QStringList{canonical});
}

TEST_F(WelcomeFixture, AGoneRecentFileIsTakenOffTheListWhenTheUserAsks)
{
    const QString kept = files.make(q("kept.gcode"));
    const QString doomed = files.make(q("doomed.gcode"));
    // Settling after each open fixes the order, as files are listed once read. The newest comes
    // first, so doomed is row 0 and kept is row 1.
    for (const QString& file : {kept, doomed}) {
        ASSERT_NE(documents().openDocument(file), nullptr);
        settle();
    }
    for (DocumentWindow* documentWindow : documents().documentWindows())
        delete documentWindow;
    ASSERT_TRUE(QFile::remove(doomed));
    WelcomeWindow& welcome = make();
    const QString keptPath = QFileInfo(kept).canonicalFilePath();
    ASSERT_EQ(welcome.recents().size(), 2);
    ASSERT_EQ(QFileInfo(welcome.recents()[0]).fileName(), q("doomed.gcode"));

    welcome.recentDocumentsList()->rows()[0]->click();
    settle();
    // Closing the alert may delete it. The QPointer then turns null, and the check below accepts
    // either a deleted or a hidden alert.
    const QPointer<QMessageBox> alert = welcome.failureAlert();
    ASSERT_NE(alert, nullptr);
    auto* remove = alert->findChild<QPushButton*>(q("removeFromRecents"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isVisible());
    remove->click();
    settle();
    EXPECT_FALSE(welcome.failedToOpen().has_value());
    EXPECT_TRUE(alert.isNull() || alert->isHidden());
    // Gone from the list shown and from the stored list; the other entry stays.
    EXPECT_EQ(welcome.recents(), QStringList{keptPath});
    EXPECT_EQ(documents().recentDocuments(), QStringList{keptPath});
    ASSERT_EQ(welcome.recentDocumentsList()->rows().size(), 1);
}

TEST_F(WelcomeFixture, AnUnreadableRecentFileIsNotOfferedForRemoval)
{
    // Something is still at the path (here a folder): the entry is not offered for removal.
    const QString path = files.make(q("bientôt dossier.gcode"));
    ASSERT_NE(documents().openDocument(path), nullptr);
    settle();
    for (DocumentWindow* documentWindow : documents().documentWindows())
        delete documentWindow;
    ASSERT_TRUE(QFile::remove(path));
    // The path exists again but is no ordinary file, so the failure must be worded as unreadable
    // and not as gone.
    ASSERT_TRUE(QDir().mkdir(path));
    WelcomeWindow& welcome = make();
    welcome.recentDocumentsList()->rows()[0]->click();
    settle();
    QMessageBox* alert = welcome.failureAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), AppStrings::errorUnreadable(q("bientôt dossier.gcode")));
    // The button is in the alert even when removal isn't offered; it is hidden, so finding it
    // proves nothing and its visibility is what counts.
    EXPECT_FALSE(alert->findChild<QPushButton*>(q("removeFromRecents"))->isVisible());
    EXPECT_EQ(errorLines.size(), 1);
    EXPECT_TRUE(errorLines.value(0).endsWith(q("ce n’est pas un fichier ordinaire\n")))
        << errorLines.value(0).toStdString();
}

TEST_F(WelcomeFixture, TheListFollowsFilesOpenedElsewhere)
{
    WelcomeWindow& welcome = make();
    QStringList opened;
    for (int i = 0; i < 5; ++i) {
        const QString file = files.make(q("elsewhere-%1.gcode").arg(i));
        ASSERT_NE(documents().openDocument(file), nullptr);
        settle();
        // Prepending mirrors the newest-first order: after the second file the list is
        // elsewhere-1, elsewhere-0.
        opened.prepend(QFileInfo(file).canonicalFilePath());
        EXPECT_EQ(welcome.recents(), opened) << "after opening file " << i;
        EXPECT_EQ(welcome.recentDocumentsList()->rows().size(), opened.size());
    }
    // Cleared through the controller, not the window, whose list must be empty as soon as the call
    // returns.
    documents().clearRecentDocuments();
    EXPECT_TRUE(welcome.recents().isEmpty());
    EXPECT_TRUE(welcome.recentDocumentsList()->rows().isEmpty());
}

TEST_F(WelcomeFixture, TheListGetsRoomForSeveralRowsAtTheDefaultSize)
{
    struct Case {
        int files;
        int rowsShownAtLeast;
    };
    // Ten files are more than the room there is: most show, the rest scroll.
    const Case cases[] = {{1, 1}, {3, 3}, {6, 6}, {10, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // The application and its store last for the whole test, so the entries of the previous
        // round would add to this round's count.
        documents().clearRecentDocuments();
        WelcomeWindow& welcome = make();
        for (int i = 0; i < c.files; ++i)
            ASSERT_NE(documents().openDocument(files.make(q("room-%1.gcode").arg(i))), nullptr);
        settle();
        welcome.resize(WelcomeWindow::defaultSize);
        // A resize leaves layout work in the event queue. Sending it and activating the central
        // layout settles the geometry before any height is read.
        QCoreApplication::sendPostedEvents();
        welcome.centralWidget()->layout()->activate();

        const QList<RecentDocumentRow*> rows = welcome.recentDocumentsList()->rows();
        ASSERT_EQ(rows.size(), c.files);
        auto* scroller = welcome.findChild<QWidget*>(q("recentDocumentsScroller"));
        ASSERT_NE(scroller, nullptr);
        // The rows that lie wholly inside the scroller's visible height.
        int wholeRows = 0;
        for (RecentDocumentRow* row : rows) {
            const QPoint bottom = row->mapTo(scroller, QPoint(0, row->height()));
            wholeRows += bottom.y() <= scroller->height() ? 1 : 0;
        }
        EXPECT_GE(wholeRows, c.rowsShownAtLeast);
        // The rows must not win their room by squeezing the drop zone below 360, even with ten
        // files listed.
        EXPECT_GE(welcome.dropZone()->height(), 360);
        // Closes this round's documents, so the next round reads its files again; the names
        // room-0, room-1 and so on are reused.
        for (DocumentWindow* opened : documents().documentWindows())
            delete opened;
    }
}

TEST_F(WelcomeFixture, ARowShowsTheDateOfItsFileAsItIsNow)
{
    const QString doomed = files.make(q("doomed.gcode"));
    ASSERT_NE(documents().openDocument(doomed), nullptr);
    settle();
    WelcomeWindow& welcome = make();
    ASSERT_EQ(welcome.recentDocumentsList()->rows().size(), 1);
    // The same row is checked to the end, so its date has to be refreshed in place, without
    // rebuilding the list.
    RecentDocumentRow* row = welcome.recentDocumentsList()->rows()[0];
    EXPECT_FALSE(row->dateText().isEmpty());

    // Deleted while the list shows: coming back to the window, the row has no date.
    ASSERT_TRUE(QFile::remove(doomed));
    // Sent directly, the event is handled before sendEvent() returns and needs no window manager
    // to change the active window.
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&welcome, &activation);
    EXPECT_TRUE(row->dateText().isEmpty());

    // Written again: the date comes back.
    files.make(q("doomed.gcode"));
    // Here the dates are refreshed by a direct call, with no activation event.
    welcome.recentDocumentsList()->refreshDates();
    EXPECT_FALSE(row->dateText().isEmpty());
}

TEST_F(WelcomeFixture, NoRecentDocumentsShowsTheEmptyText)
{
    WelcomeWindow& welcome = make();
    EXPECT_TRUE(welcome.recents().isEmpty());
    EXPECT_TRUE(welcome.recentDocumentsList()->emptyText()->isVisible());
    // The drop zone keeps the same least height with an empty list as with a full one.
    EXPECT_GE(welcome.dropZone()->height(), 360);
    EXPECT_EQ(welcome.size(), WelcomeWindow::defaultSize);
}

} // namespace
} // namespace stratavue
