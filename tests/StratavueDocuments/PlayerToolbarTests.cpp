/*
 * Drives the player's toolbar over a real controller, view state and settings, and checks that the
 * two sides stay in step. Pressing an action has to change the view state or the controller, and a
 * change made elsewhere has to come back as the action's title or the picker's selection. The
 * follow menu and the hidden items are read from the settings in the same way. The last test lays
 * the bar out in a shown window and measures each item.
 */
#include "Stratavue/Documents/PlayerToolbar.h"

#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Scene/ColorModePicker.h"

#include "tests/StratavuePlayer/PlayerFixture.h"
#include "tests/support/TestArtifacts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

// The members are built from top to bottom and destroyed in reverse, so the toolbar goes before
// the following, the controller and the view it refers to. Keep that order when adding a member.
struct Toolbar {
    test::PlayerFixture fixture{test::boxJob(0.0f, 30.0f)};
    LiveFollowing following{*fixture.controller, fixture.view, {}};
    // Held by pointer so that a test can release the toolbar to a window that takes ownership of
    // it.
    std::unique_ptr<PlayerToolbar> toolbar =
        std::make_unique<PlayerToolbar>(*fixture.controller, fixture.view, following, *fixture.store.settings);
    PlayerController& controller() { return *fixture.controller; }
    DocumentViewState& view() { return fixture.view; }
    QAction* action(PlayerToolbar::Item item) { return toolbar->action(item); }
};

PrinterConnection printer(const QString& name, const QString& host)
{
    PrinterConnection connection;
    connection.name = name;
    connection.host = host;
    return connection;
}

} // namespace

TEST(PlayerToolbar, PaneAndInspectorTitlesFollowTheirState)
{
    Toolbar t;
    using Item = PlayerToolbar::Item;
    // No G-code text: the pane toggle cannot be pressed; the other items work.
    EXPECT_FALSE(t.action(Item::gcodePane)->isEnabled());
    EXPECT_TRUE(t.action(Item::exportSheet)->isEnabled());
    t.view().setHasGcodeSource(true);
    EXPECT_TRUE(t.action(Item::gcodePane)->isEnabled());

    // The pane counts as shown from the start, so the title already offers to hide it: the title
    // names what a press will do, not the present state.
    EXPECT_EQ(t.action(Item::gcodePane)->toolTip(), AppStrings::hideGcodePane());
    EXPECT_TRUE(t.action(Item::gcodePane)->isChecked());
    t.action(Item::gcodePane)->trigger();
    EXPECT_FALSE(t.view().showsGcodePane());
    EXPECT_EQ(t.action(Item::gcodePane)->toolTip(), AppStrings::showGcodePane());
    // Toggled from elsewhere (a menu): the title follows.
    t.view().setShowsGcodePane(true);
    EXPECT_EQ(t.action(Item::gcodePane)->text(), AppStrings::hideGcodePane());

    EXPECT_EQ(t.action(Item::inspector)->toolTip(), AppStrings::hideInspector());
    t.action(Item::inspector)->trigger();
    EXPECT_FALSE(t.view().showsInspector());
    EXPECT_EQ(t.action(Item::inspector)->toolTip(), AppStrings::showInspector());
    t.view().setShowsInspector(true);
    // In an action's text a single ampersand marks the shortcut letter, so a literal one must be
    // doubled. The tooltip checked above carries the same title without doubling.
    EXPECT_EQ(t.action(Item::inspector)->text(), AppStrings::hideInspector().replace(u'&', QStringLiteral("&&")));
}

TEST(PlayerToolbar, ColourModesViewpointsCutAndExport)
{
    Toolbar t;
    using Item = PlayerToolbar::Item;
    EXPECT_EQ(t.toolbar->colorModePicker().modes(),
              (std::vector<ColorMode>{ColorMode::filament, ColorMode::movement, ColorMode::speed, ColorMode::layer}));
    // Index 2 is speed in the list of modes checked above.
    t.toolbar->colorModePicker().control().button(2)->click();
    EXPECT_EQ(t.controller().colorMode(), ColorMode::speed);

    ASSERT_EQ(t.toolbar->viewpointPicker().count(), 3);
    EXPECT_EQ(t.toolbar->viewpointPicker().selected(), 0);
    EXPECT_EQ(t.toolbar->viewpointPicker().button(1)->accessibleName(), AppStrings::viewTop());
    t.toolbar->viewpointPicker().button(2)->click();
    EXPECT_EQ(t.view().viewpoint(), Viewpoint::front);
    // The other direction: the view changes first and the picker follows, to index 1 for the top
    // view.
    t.view().setViewpoint(Viewpoint::top);
    EXPECT_EQ(t.toolbar->viewpointPicker().selected(), 1);

    // The cut goes back to the middle each time it is switched on, on the same axis and side.
    QAction* cut = t.action(Item::cut);
    cut->trigger();
    EXPECT_TRUE(t.controller().isCutEnabled());
    // Moves the cut off the middle first. Otherwise the fraction of 0.5 expected below could
    // simply be the value it started with.
    t.controller().setCutPosition(25.0);
    cut->trigger();
    EXPECT_FALSE(t.controller().isCutEnabled());
    EXPECT_FALSE(cut->isChecked());
    cut->trigger();
    EXPECT_FLOAT_EQ(t.controller().sectionCut().fraction, 0.5f);
    // The cut is on at this point, and its tooltip is still the enabling one: unlike the pane
    // titles, it does not change with the state.
    EXPECT_EQ(cut->toolTip(), AppStrings::cutEnable());

    // Export only ever asks for the sheet.
    t.action(Item::exportSheet)->trigger();
    EXPECT_TRUE(t.view().isShowingExport());
    // A second press must leave the sheet open, so the action cannot be a toggle.
    t.action(Item::exportSheet)->trigger();
    EXPECT_TRUE(t.view().isShowingExport());
}

TEST(PlayerToolbar, FollowMenuListsTheConfiguredPrinters)
{
    Toolbar t;
    QWidget* follow = t.toolbar->widgetForAction(t.action(PlayerToolbar::Item::follow));
    ASSERT_NE(follow, nullptr);
    EXPECT_TRUE(t.toolbar->followMenu()->actions().isEmpty());
    EXPECT_FALSE(follow->isEnabled()) << "no printer configured: the menu cannot be opened";

    struct Case {
        PrinterConnection printer;
        QString text;
        bool enabled;
    };
    // A row shows the printer's name, or its host when the name is empty, with ampersands doubled
    // for the menu. It is enabled only for a usable host: an empty one, one with a space, and
    // ports 0 and 65536, just outside 1 to 65535, are listed but greyed out.
    const std::vector<Case> cases{
        {printer(QStringLiteral("Atelier & co <b>"), QStringLiteral("192.168.1.20")),
         QStringLiteral("Atelier && co <b>"), true},
        {printer(QString(), QStringLiteral("voron.local:7125")), QStringLiteral("voron.local:7125"), true},
        {printer(QStringLiteral("Empty host"), QString()), QStringLiteral("Empty host"), false},
        {printer(QStringLiteral("Space"), QStringLiteral("my printer")), QStringLiteral("Space"), false},
        {printer(QStringLiteral("Port 0"), QStringLiteral("host:0")), QStringLiteral("Port 0"), false},
        {printer(QStringLiteral("Port too big"), QStringLiteral("host:65536")), QStringLiteral("Port too big"), false},
    };
    std::vector<PrinterConnection> printers;
    for (const Case& c : cases)
        printers.push_back(c.printer);
    // The menu is read straight after this call, without running the event loop, so the toolbar
    // has to rebuild it while the settings change.
    t.fixture.settings.setLivePrinters(printers);
    EXPECT_TRUE(follow->isEnabled());
    EXPECT_EQ(follow->toolTip(), AppStrings::liveFollowAction());
    const QList<QAction*> rows = t.toolbar->followMenu()->actions();
    // An assertion, because the loop below indexes the rows by the cases; they must come in the
    // order of the settings.
    ASSERT_EQ(rows.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text.toStdString());
        EXPECT_EQ(rows[qsizetype(i)]->text(), cases[i].text);
        EXPECT_EQ(rows[qsizetype(i)]->isEnabled(), cases[i].enabled);
    }
}

TEST(PlayerToolbar, HiddenItemsAreRememberedInTheSettings)
{
    Toolbar t;
    using Item = PlayerToolbar::Item;
    for (Item item : PlayerToolbar::allItems)
        EXPECT_TRUE(t.toolbar->isItemShown(item)) << PlayerToolbar::identifier(item);
    ASSERT_EQ(t.toolbar->customizationMenu()->actions().size(), qsizetype(PlayerToolbar::allItems.size()));

    // Unchecking an entry of the context menu hides its item.
    emit t.toolbar->customizationMenu()->aboutToShow();
    // The entries follow the order of allItems, where index 5 is the export item. Reordering the
    // items means changing this number.
    t.toolbar->customizationMenu()->actions().at(5)->trigger();
    EXPECT_FALSE(t.toolbar->isItemShown(Item::exportSheet));
    t.toolbar->setItemShown(Item::viewpoint, false);
    // Export was hidden first, yet viewpoint comes first in the stored list: it is kept in the
    // toolbar's order, not in the order of hiding.
    EXPECT_EQ(t.fixture.store.settings->value(QLatin1String(PlayerToolbar::hiddenItemsKey)).toStringList(),
              (QStringList{QStringLiteral("viewpoint"), QStringLiteral("export")}));

    // A new window's toolbar comes back the same.
    PlayerToolbar again(t.controller(), t.view(), t.following, *t.fixture.store.settings);
    EXPECT_FALSE(again.isItemShown(Item::exportSheet));
    EXPECT_FALSE(again.isItemShown(Item::viewpoint));
    EXPECT_TRUE(again.isItemShown(Item::cut));
    // Showing one item again takes its own identifier out of the list and leaves the other hidden.
    again.setItemShown(Item::exportSheet, true);
    EXPECT_EQ(t.fixture.store.settings->value(QLatin1String(PlayerToolbar::hiddenItemsKey)).toStringList(),
              QStringList{QStringLiteral("viewpoint")});
}

TEST(PlayerToolbar, EveryItemShowsWholeInAWindowOfTheUsualWidth)
{
    Toolbar t;
    t.view().setHasGcodeSource(true);
    // The window takes ownership below, so a plain pointer is kept for the checks. The window is
    // declared after the fixture and is destroyed first, taking the toolbar with it while the
    // controller still exists.
    PlayerToolbar* toolbar = t.toolbar.get();
    QMainWindow window;
    window.resize(1100, 200);
    window.addToolBar(t.toolbar.release());
    window.show();
    // Lets the pending show and layout events run, so that the sizes measured below are final.
    QCoreApplication::processEvents();
    const QImage picture = window.grab().toImage();
    test::keepPicture(picture, QStringLiteral("StratavueDocuments"), QStringLiteral("player-toolbar"));

    EXPECT_TRUE(test::hasDrawing(picture));
    const QRect bar(QPoint(0, 0), toolbar->size());
    for (PlayerToolbar::Item item : PlayerToolbar::allItems) {
        SCOPED_TRACE(PlayerToolbar::identifier(item));
        QWidget* widget = toolbar->widgetForAction(toolbar->action(item));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible()) << "moved into the overflow menu";
        // The item's rectangle is mapped to the toolbar's coordinates, since its own position is
        // relative to its direct parent.
        EXPECT_TRUE(bar.contains(QRect(widget->mapTo(toolbar, QPoint(0, 0)), widget->size())))
            << "cut by the toolbar's edge";
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << "narrower than its content";
    }
    // The overflow button shows only when some item did not fit.
    for (const QWidget* child : toolbar->findChildren<QWidget*>(QStringLiteral("qt_toolbar_ext_button")))
        EXPECT_FALSE(child->isVisible());
}
