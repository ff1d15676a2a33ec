/*
 * Builds the whole application on temporary settings and in-memory keys, then inspects the menus
 * of windows that hold no document. Each test launches the app first, finds the DocumentCommands
 * object among the window's direct children, and reads its actions, shortcuts and menus from
 * there. Nothing is clicked: states are read from the QAction objects, and a menu's opening is
 * imitated by emitting its signal. The checks cover disabled states, key bindings, printer names
 * in the follow menu, and the journal's hint about where to log a print.
 */
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Documents/DocumentCommands.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Journal/JournalWindow.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Welcome/WelcomeWindow.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestAppEnvironment.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

// The app is declared after the store and the keys its environment is made from, so it is
// destroyed before them.
struct CommandsFixture : ::testing::Test {
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    std::unique_ptr<StratavueApp> app;

    CommandsFixture()
    {
        // Has to come first, since Qt cannot create widgets before an application object exists.
        test::ensureApplication();
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        app = std::make_unique<StratavueApp>(environment);
    }

    // Looks by type among the direct children only, so one nested deeper is not found. The result
    // is null when the window has none, which is why some callers assert on it before use.
    static DocumentCommands* commandsOf(QWidget* window)
    {
        return window->findChild<DocumentCommands*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

} // namespace

TEST_F(CommandsFixture, WindowsWithoutADocumentShowTheCommandsDisabled)
{
    app->launch({});
    // The casts give both list elements one type; the loop cannot deduce a type from a list of
    // different pointer classes.
    for (QMainWindow* window :
         {static_cast<QMainWindow*>(app->welcomeWindow()), static_cast<QMainWindow*>(app->showJournalWindow())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        DocumentCommands* commands = commandsOf(window);
        ASSERT_NE(commands, nullptr);
        for (DocumentCommand command : allDocumentCommands) {
            SCOPED_TRACE(std::string(toString(command)));
            // The assertion ends the test here on null, before the next line dereferences the
            // action.
            ASSERT_NE(commands->action(command), nullptr);
            EXPECT_FALSE(commands->action(command)->isEnabled());
        }
        // The File menu holds the three document items after its opening group.
        const QList<QAction*> file = window->menuBar()->actions().first()->menu()->actions();
        // QActions are compared by pointer, so the menu must hold the very object that
        // DocumentCommands returns, not another item with the same text.
        EXPECT_TRUE(file.contains(commands->action(DocumentCommand::exportMedia)));
        EXPECT_TRUE(file.contains(commands->action(DocumentCommand::layerEdits)));
        EXPECT_LT(file.indexOf(commands->action(DocumentCommand::compare)), file.indexOf(app->closeAction()));
    }
}

TEST_F(CommandsFixture, ShortcutsUseCtrlForCommandAndAltForOption)
{
    app->launch({});
    DocumentCommands* commands = commandsOf(app->welcomeWindow());
    struct Case {
        DocumentCommand command;
        QKeySequence key;
    };
    // Qt::CTRL is Qt's portable modifier, which means the Command key on macOS and Ctrl elsewhere.
    const Case cases[] = {
        {DocumentCommand::exportMedia, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {DocumentCommand::compare, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {DocumentCommand::layerEdits, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        {DocumentCommand::gcodePane, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G)},
        {DocumentCommand::inspector, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
        {DocumentCommand::zoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {DocumentCommand::zoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {DocumentCommand::recenter, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {DocumentCommand::gcodeTextLarger, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Plus)},
        {DocumentCommand::gcodeTextSmaller, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Minus)},
        {DocumentCommand::analyze, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {DocumentCommand::postMortem, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)},
        {DocumentCommand::playPause, QKeySequence(Qt::Key_Space)},
        // The shortcut shown is the one a Linux desktop leaves to the application.
        {DocumentCommand::previousLayer, QKeySequence(Qt::ALT | Qt::Key_Left)},
        {DocumentCommand::nextLayer, QKeySequence(Qt::ALT | Qt::Key_Right)},
        {DocumentCommand::goToLayer, QKeySequence(Qt::CTRL | Qt::Key_L)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.command)));
        // shortcut() gives only the first key of an action. The layer steps have two, so their
        // full lists are compared below, where order counts: the Alt+arrow key must stay first to
        // remain the one shown in menus.
        EXPECT_EQ(commands->action(c.command)->shortcut(), c.key);
    }
    // The layer steps also answer Ctrl+Alt+arrows, where the desktop leaves them free.
    EXPECT_EQ(
        commands->action(DocumentCommand::previousLayer)->shortcuts(),
        (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)}));
    EXPECT_EQ(
        commands->action(DocumentCommand::nextLayer)->shortcuts(),
        (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)}));
}

TEST_F(CommandsFixture, PrinterNamesKeepALiteralAmpersand)
{
    PrinterConnection named;
    named.name = QStringLiteral("Atelier & co");
    named.host = QStringLiteral("192.168.1.20");
    PrinterConnection unnamed;
    // With no name set, the host itself becomes the menu text, port included.
    unnamed.host = QStringLiteral("voron.local:7125");
    PrinterConnection invalid;
    invalid.name = QStringLiteral("Cassée");
    // The spaces make this an invalid host. The entry keeps its place in the list, so the menu has
    // three rows and not two.
    invalid.host = QStringLiteral("not a host");
    app->settings().setLivePrinters({named, unnamed, invalid});
    app->launch({});
    DocumentCommands* commands = commandsOf(app->welcomeWindow());
    // Emitting the signal by hand does what opening the menu would do, without a popup on screen,
    // so the rows are read as a user would find them.
    emit commands->followMenu()->aboutToShow();
    const QList<QAction*> items = commands->followMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    // Qt reads a single ampersand in a menu text as the mark of a mnemonic key. Doubling it makes
    // the menu show "Atelier & co".
    EXPECT_EQ(items[0]->text(), QStringLiteral("Atelier && co"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("voron.local:7125"));
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_FALSE(items[2]->isEnabled()) << "an invalid host is listed but disabled";
}

TEST_F(CommandsFixture, TheEmptyJournalNamesTheMenuThatLogsPrints)
{
    app->launch({});
    DocumentCommands* commands = commandsOf(app->showJournalWindow());
    ASSERT_NE(commands, nullptr);
    const QString description = AppStrings::journalEmptyDescription();
    // Both commands are checked against the same text, so they have to sit in the same menus for
    // the test to pass.
    for (DocumentCommand command : {DocumentCommand::logSuccess, DocumentCommand::postMortem}) {
        SCOPED_TRACE(std::string(toString(command)));
        const QList<QMenu*> menus = {commands->viewMenu(), commands->analysisMenu(), commands->playbackMenu()};
        for (QMenu* menu : menus) {
            // Menu titles may carry an ampersand for their mnemonic, while the description is
            // plain prose, so the mark is removed before searching.
            const QString title = QString(menu->title()).remove(QLatin1Char('&'));
            const bool holds = menu->actions().contains(commands->action(command));
            // Comparing the two booleans tests both directions: a menu that holds the command must
            // be named in the text, and one that does not must be absent from it. Moving either
            // command to another menu therefore requires changing the description too.
            EXPECT_EQ(description.contains(QStringLiteral("menu ") + title), holds) << title.toStdString();
        }
    }
}
