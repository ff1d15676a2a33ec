/*
 * Drives DocumentController with real files in a temporary folder and real document windows.
 * Opening a path either creates a window through the factory, fronts the one already showing that
 * file, or gives null. Reading goes on after openDocument has returned, so tests that depend on
 * its outcome wait for the document's phase to become ready or failed. The recent list, the active
 * window and the open panel are then checked through the controller, with the file chooser
 * replaced by a function except in the last test.
 */
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

// Member order matters. The settings refer to the store, and the windows receive plain pointers to
// the settings, journal, window states and store, so those objects must outlive the windows. The
// controller is declared last and is therefore destroyed first.
struct ControllerFixture : ::testing::Test {
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    StudioSettings settings{*store.settings, keys};
    PrintJournal journal{store.path(QStringLiteral("journal.json"))};
    InMemoryWindowStateStore windowStates;
    int windowsMade = 0;
    // Runs only when the controller needs a new window, so windowsMade tells a created window from
    // one that was brought to the front.
    DocumentController controller{*store.settings, [this](const PrintJobDocument& document) {
                                      ++windowsMade;
                                      DocumentWindow::Environment environment;
                                      environment.settings = &settings;
                                      environment.journal = &journal;
                                      environment.windowStates = &windowStates;
                                      environment.store = store.settings.get();
                                      return new DocumentWindow(document, environment);
                                  }};

    // Accepts null, so a failed open makes the wait in openAndRead run out instead of crashing.
    static bool isRead(const DocumentWindow* window)
    {
        return window && window->session().document().phase().kind == DocumentViewModel::Phase::Kind::ready;
    }

    // Opens a file and waits until the window has read it.
    DocumentWindow* openAndRead(const QString& path)
    {
        // The window comes back before its file has been read. A timeout is reported but does not
        // end the test, and the window is returned all the same.
        DocumentWindow* window = controller.openDocument(path);
        EXPECT_TRUE(test::waitUntil([&] { return isRead(window); })) << path.toStdString();
        return window;
    }

    // Returns the full path inside the temporary folder. The QFile closes as it goes out of scope,
    // so the contents are on disk by the time the caller has the path.
    QString makeFile(const QString& name, const QByteArray& contents = "G1 X1 Y1 E1\n")
    {
        QFile file(store.path(name));
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return file.fileName();
    }
};

} // namespace

TEST_F(ControllerFixture, OpenFileGetsOneWindow)
{
    const QString path = makeFile(QStringLiteral("cube.gcode"));
    DocumentWindow* window = controller.openDocument(path);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), DocumentWindow::defaultSize);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("cube.gcode"));
    EXPECT_EQ(controller.activeDocumentWindow(), window);
    EXPECT_TRUE(controller.hasOpenDocument());

    // The same file, however it is named, fronts the window that shows it.
    struct Case {
        const char* name;
        QString path;
    };
    // The link points to the file already open, so comparing path strings alone would take it for
    // a second document.
    QFile::link(path, store.path(QStringLiteral("link.gcode")));
    const Case sameFile[] = {
        {"same path", path},
        {"untidy path", store.path(QStringLiteral("./sub/../cube.gcode"))},
        {"symbolic link", store.path(QStringLiteral("link.gcode"))},
    };
    // The untidy path passes through "sub", and the file system can only resolve "sub/.." if that
    // folder exists. It must be made before the loop opens the path.
    QDir(store.file.folderPath()).mkdir(QStringLiteral("sub"));
    for (const Case& c : sameFile) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller.openDocument(c.path), window);
    }
    // Four opens in total, one before the loop and three in it, and the factory ran once.
    EXPECT_EQ(windowsMade, 1);
    EXPECT_EQ(controller.documentWindows().size(), 1);
}

TEST_F(ControllerFixture, UnreadableFilesOpenNothing)
{
    struct Case {
        const char* name;
        QString path;
    };
    // Each of these gives null without creating a window, and leaves no trace in the recent list.
    const Case cases[] = {
        {"missing", store.path(QStringLiteral("missing.gcode"))},
        {"folder", store.file.folderPath()},
        {"empty path", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller.openDocument(c.path), nullptr);
    }
    EXPECT_FALSE(controller.hasOpenDocument());
    EXPECT_TRUE(controller.recentDocuments().isEmpty());
}

TEST_F(ControllerFixture, RecentListIsMostRecentFirstWithoutRepeats)
{
    QStringList paths;
    // Two files more than the list can hold, so the oldest ones must fall out. Canonical paths are
    // used because the entries are compared with them as exact strings.
    for (int index = 0; index < DocumentController::maximumRecentDocuments + 2; ++index)
        paths.append(QFileInfo(makeFile(QStringLiteral("print-%1.gcode").arg(index))).canonicalFilePath());
    // Waits for each file, since one enters the list only after it has been read. Opening them
    // without waiting would leave the order to chance.
    for (const QString& path : paths)
        openAndRead(path);
    // This file's window is still open and has been read, so it moves to the front of the list at
    // once, with no wait.
    controller.openDocument(paths[5]);

    const QStringList recent = controller.recentDocuments();
    ASSERT_EQ(recent.size(), DocumentController::maximumRecentDocuments);
    // With a maximum of 10, files 0 to 11 are opened and the list holds 11 down to 2. Reopening 5
    // gives 5, 11, 10 and so on, still ten entries, with 0 and 1 gone.
    EXPECT_EQ(recent[0], paths[5]);
    EXPECT_EQ(recent[1], paths.last());
    EXPECT_EQ(recent.count(paths[5]), 1);
    EXPECT_FALSE(recent.contains(paths[0]));

    // The list lives in the store, for the next launch.
    QSettings reread(store.settings->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value(QLatin1String(DocumentController::recentKey)).toStringList(), recent);

    controller.clearRecentDocuments();
    EXPECT_TRUE(controller.recentDocuments().isEmpty());
}

TEST_F(ControllerFixture, AFileEntersTheRecentListOnceReadNeverWhenItFails)
{
    const QString good = QFileInfo(makeFile(QStringLiteral("good.gcode"))).canonicalFilePath();
    openAndRead(good);
    ASSERT_EQ(controller.recentDocuments(), QStringList{good});

    // Not a print: the window opens on its failure screen and the list stays as it was.
    const QString broken = QFileInfo(makeFile(QStringLiteral("broken.3mf"), "not an archive")).canonicalFilePath();
    // openAndRead would not do here, because it waits for the ready phase and this file ends in
    // the failed one.
    DocumentWindow* window = controller.openDocument(broken);
    ASSERT_NE(window, nullptr);
    // The wait lets events run, which could delete the window. The QPointer then turns null and
    // the condition is simply false, where a plain pointer would dangle.
    const QPointer<DocumentWindow> guard = window;
    ASSERT_TRUE(test::waitUntil(
        [&] { return guard && guard->session().document().phase().kind == DocumentViewModel::Phase::Kind::failed; }));
    EXPECT_EQ(controller.recentDocuments(), QStringList{good});

    // Opened again while its window shows the failure: still not in the list.
    EXPECT_EQ(controller.openDocument(broken), window);
    EXPECT_EQ(controller.recentDocuments(), QStringList{good});
}

TEST_F(ControllerFixture, ClosingAWindowForgetsIt)
{
    DocumentWindow* first = controller.openDocument(makeFile(QStringLiteral("a.gcode")));
    DocumentWindow* second = controller.openDocument(makeFile(QStringLiteral("b.gcode")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(controller.activeDocumentWindow(), second);
    second->close();
    // Qt holds deferred deletions back until the event loop runs. Delivering them by hand makes
    // sure that the closed window is gone before the list is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(controller.documentWindows(), QList<DocumentWindow*>{first});
    // The pointer may dangle by now; it is only compared, not dereferenced.
    EXPECT_NE(controller.activeDocumentWindow(), second);
}

TEST_F(ControllerFixture, OpenPanelOpensEachChosenFile)
{
    const QString a = makeFile(QStringLiteral("a.gcode"));
    const QString b = makeFile(QStringLiteral("b.stl"));
    // The third path does not exist, so it is skipped without stopping the others: three choices,
    // two windows. The contents of b.stl do not matter, as the windows are counted before reading
    // is awaited.
    controller.setFileChooser([&](QWidget*) { return QStringList{a, b, store.path(QStringLiteral("gone.3mf"))}; });
    controller.showOpenPanel();
    EXPECT_EQ(controller.documentWindows().size(), 2);
}

TEST_F(ControllerFixture, FileNamesShowAsPlainText)
{
    // The name looks like markup and would lose its tags if shown as rich text. It has no closing
    // tag because a slash would split the path.
    DocumentWindow* window = controller.openDocument(makeFile(QStringLiteral("<b>bold<br>.gcode")));
    ASSERT_NE(window, nullptr);
    // The title is the file name as it stands.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("<b>bold<br>.gcode"));
}

TEST_F(ControllerFixture, ActiveDocumentFollowsTheFocusedWindow)
{
    DocumentWindow* first = controller.openDocument(makeFile(QStringLiteral("a.gcode")));
    DocumentWindow* second = controller.openDocument(makeFile(QStringLiteral("b.gcode")));
    ASSERT_TRUE(first && second);
    QList<DocumentWindow*> reported;
    // Connected after both files are open, so the list records only the changes of focus made
    // below.
    QObject::connect(&controller, &DocumentController::activeDocumentChanged,
                     [&reported](DocumentWindow* window) { reported.append(window); });

    first->activateWindow();
    // Activation is a request to the window system and takes effect later, so the active document
    // can be checked only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    EXPECT_EQ(controller.activeDocumentWindow(), first);

    // Another kind of window takes the focus: no document is active.
    QMainWindow other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(controller.activeDocumentWindow(), nullptr);
    ASSERT_FALSE(reported.isEmpty());
    // Losing the focus to another kind of window is announced as well, with a null pointer, so
    // listeners must accept null.
    EXPECT_EQ(reported.last(), nullptr);
}

TEST_F(ControllerFixture, SecondOpenRequestWhileAskingStacksNoOtherPanel)
{
    int panels = 0;
    // The nested call must return without running the chooser again; otherwise this function would
    // call itself without end.
    controller.setFileChooser([&](QWidget*) {
        ++panels;
        controller.showOpenPanel(); // a later launch's "Open" arriving while the panel shows
        return QStringList{};
    });
    controller.showOpenPanel();
    EXPECT_EQ(panels, 1);
    // Shows that the guard is lifted once the chooser has returned, even though nothing was
    // chosen.
    controller.showOpenPanel();
    EXPECT_EQ(panels, 2);
}

TEST_F(ControllerFixture, RealOpenPanelIsFrontedNotStackedAndNamesItsFilter)
{
    // An empty function takes away any replacement, so the controller shows its own file dialog.
    controller.setFileChooser({});
    int dialogsSeen = 0;
    QString filter;
    // Queued before the panel opens, because showOpenPanel below does not return until the dialog
    // closes. The timer fires inside the dialog's event loop, where the second request and the
    // checks can run.
    QTimer::singleShot(0, &controller, [&] {
        controller.showOpenPanel();
        for (QWidget* widget : QApplication::topLevelWidgets())
            dialogsSeen += qobject_cast<QFileDialog*>(widget) && widget->isVisible() ? 1 : 0;
        if (QFileDialog* panel = controller.openPanel()) {
            // value(0) gives an empty string if there are no filters, so the test fails on the
            // text instead of reading out of range.
            filter = panel->nameFilters().value(0);
            // Closes the dialog, which lets the outer showOpenPanel return. Without it the test
            // would hang.
            panel->reject();
        }
    });
    controller.showOpenPanel();
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(controller.openPanel(), nullptr);
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Fichiers d’impression (*.gcode"))) << filter.toStdString();
}
