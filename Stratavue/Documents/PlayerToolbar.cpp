/*
 * Builds the player's toolbar and keeps its controls in step with the view state, the controller
 * and the settings. A click goes out to one of those objects, and the change signals connected in
 * the constructor lead back to refresh() or rebuildFollowMenu(), which rewrite the controls from
 * current values. Each item has one action in actions_, found by its enum value, and hiding an
 * item means hiding that action. The hidden set is stored as identifier strings, read once at
 * construction and written again whenever setItemShown() changes something.
 */
#include "Stratavue/Documents/PlayerToolbar.h"

#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/ColorModePicker.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

namespace stratavue {

namespace {

// The enum counts up from 0 without gaps, so gcodePane gives 0 and inspector gives 6, the last
// index of actions_.
std::size_t slot(PlayerToolbar::Item item) { return static_cast<std::size_t>(item); }

// Action texts read "&" as a mnemonic: a literal one is doubled.
QString actionText(const QString& text) { return QString(text).replace(QLatin1Char('&'), QLatin1String("&&")); }

// Names an item in the customization menu. The pane and the inspector have a fixed title here,
// while refresh() switches their action texts between show and hide.
QString itemTitle(PlayerToolbar::Item item)
{
    switch (item) {
    case PlayerToolbar::Item::gcodePane:
        return AppStrings::gcodePaneTitle();
    case PlayerToolbar::Item::colorMode:
        return AppStrings::colorModeLabel();
    case PlayerToolbar::Item::viewpoint:
        return AppStrings::viewpointLabel();
    case PlayerToolbar::Item::cut:
        return AppStrings::cutEnable();
    case PlayerToolbar::Item::follow:
        return AppStrings::liveFollowAction();
    case PlayerToolbar::Item::exportSheet:
        return AppStrings::exportAction();
    case PlayerToolbar::Item::inspector:
        return AppStrings::toolbarInspectorItem();
    }
    return {};
}

} // namespace

// These strings are what the settings store. If one is renamed, a saved entry no longer matches
// and the hidden item shows again. Note that exportSheet is stored as "export".
std::string_view PlayerToolbar::identifier(Item item)
{
    switch (item) {
    case Item::gcodePane:
        return "gcodePane";
    case Item::colorMode:
        return "colorMode";
    case Item::viewpoint:
        return "viewpoint";
    case Item::cut:
        return "cut";
    case Item::follow:
        return "follow";
    case Item::exportSheet:
        return "export";
    case Item::inspector:
        return "inspector";
    }
    return "";
}

PlayerToolbar::PlayerToolbar(PlayerController& controller, DocumentViewState& view, LiveFollowing& following,
                             QSettings& store, QWidget* parent)
    : QToolBar(parent), controller_(controller), view_(view), following_(following), store_(store),
      colorModes_(new ColorModePicker(this)), viewpoints_(new SegmentedControl(this)),
      followButton_(new QToolButton(this)), followMenu_(new QMenu(this)), customization_(new QMenu(this))
{
    setObjectName(QStringLiteral("player"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // With this policy Qt delivers a context menu request to contextMenuEvent(), which opens the
    // customization menu.
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // The text stays empty here because refresh() sets it from the pane's state before the
    // constructor ends.
    QAction* pane = addAction(buttonSymbolIcon(u"sidebar.leading"), QString());
    pane->setCheckable(true);
    connect(pane, &QAction::triggered, this, [this](bool on) { view_.setShowsGcodePane(on); });
    actions_[slot(Item::gcodePane)] = pane;
    addSpacer();

    connect(colorModes_, &ColorModePicker::modeChosen, this,
            [this](ColorMode mode) { controller_.setColorMode(mode); });
    // Qt shows and hides a toolbar widget through the action that addWidget() returns, not through
    // the widget itself, so that action is the one to keep.
    actions_[slot(Item::colorMode)] = addWidget(colorModes_);
    // The gap and the spacers are not in actions_, so they stay in place when the items beside
    // them are hidden.
    auto* gap = new QWidget(this);
    gap->setFixedWidth(12);
    addWidget(gap);

    // The segments must stand in the same order as allViewpoints: the handler below and refresh()
    // convert between the two by index alone.
    std::vector<SegmentedControl::Segment> viewpointSegments{
        {AppStrings::viewIsometric(), buttonSymbolIcon(u"cube"), AppStrings::viewIsometric()},
        {AppStrings::viewTop(), buttonSymbolIcon(u"square"), AppStrings::viewTop()},
        {AppStrings::viewFront(), buttonSymbolIcon(u"rectangle"), AppStrings::viewFront()}};
    viewpoints_->setSegments(viewpointSegments);
    viewpoints_->setAccessibleName(AppStrings::viewpointLabel());
    viewpoints_->setToolTip(AppStrings::viewpointLabel());
    connect(viewpoints_, &SegmentedControl::chosen, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < allViewpoints.size()) {
            view_.setViewpoint(allViewpoints[static_cast<std::size_t>(index)]);
        }
    });
    actions_[slot(Item::viewpoint)] = addWidget(viewpoints_);
    addSpacer();

    QAction* cut = addAction(buttonSymbolIcon(u"scissors"), actionText(AppStrings::cutEnable()));
    cut->setCheckable(true);
    cut->setToolTip(AppStrings::cutEnable());
    connect(cut, &QAction::triggered, this, [this](bool on) { controller_.setCutEnabled(on); });
    actions_[slot(Item::cut)] = cut;

    followButton_->setIcon(buttonSymbolIcon(u"dot.radiowaves.left.and.right"));
    followButton_->setText(actionText(AppStrings::liveFollowAction()));
    followButton_->setAccessibleName(AppStrings::liveFollowAction());
    followButton_->setToolTip(AppStrings::liveFollowAction());
    // A press opens the menu at once. The button has no action of its own; following starts from a
    // row of the menu.
    followButton_->setPopupMode(QToolButton::InstantPopup);
    followButton_->setAutoRaise(true);
    followButton_->setMenu(followMenu_);
    actions_[slot(Item::follow)] = addWidget(followButton_);

    QAction* exportSheet = addAction(buttonSymbolIcon(u"square.and.arrow.up"), actionText(AppStrings::exportAction()));
    exportSheet->setToolTip(AppStrings::exportAction());
    // Only ever asks for the sheet: pressing again while it is asked for keeps it asked for.
    connect(exportSheet, &QAction::triggered, this, [this] { view_.setShowingExport(true); });
    actions_[slot(Item::exportSheet)] = exportSheet;

    QAction* inspector = addAction(buttonSymbolIcon(u"sidebar.trailing"), QString());
    // This action is not checkable, so the handler flips the value the view holds now, and the
    // text set by refresh() tells which way the next click goes.
    connect(inspector, &QAction::triggered, this, [this] { view_.setShowsInspector(!view_.showsInspector()); });
    actions_[slot(Item::inspector)] = inspector;

    for (Item item : allItems) {
        QAction* toggle = customization_->addAction(actionText(itemTitle(item)));
        toggle->setCheckable(true);
        connect(toggle, &QAction::toggled, this, [this, item](bool shown) { setItemShown(item, shown); });
        // The check marks are read afresh at each opening, since setItemShown() can also be called
        // from outside the menu.
        connect(customization_, &QMenu::aboutToShow, toggle, [this, toggle, item] {
            // setChecked() would emit toggled and so call setItemShown(), although the user has
            // chosen nothing.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(isItemShown(item));
        });
    }

    // The loop deduces one type for the whole list, so a signal with a different signature or
    // class needs its own connect.
    for (auto signal : {&DocumentViewState::showsGcodePaneChanged, &DocumentViewState::hasGcodeSourceChanged,
                        &DocumentViewState::viewpointChanged, &DocumentViewState::showsInspectorChanged}) {
        connect(&view_, signal, this, &PlayerToolbar::refresh);
    }
    for (auto signal : {&PlayerController::colorModeChanged, &PlayerController::hasRiskOverlayChanged,
                        &PlayerController::sectionCutChanged}) {
        connect(&controller_, signal, this, &PlayerToolbar::refresh);
    }
    connect(&controller_.settings(), &StudioSettings::livePrintersChanged, this, &PlayerToolbar::rebuildFollowMenu);
    // These calls come last: refresh() and readHiddenItems() use the entries of actions_, which
    // are null until the items above are created.
    refresh();
    rebuildFollowMenu();
    readHiddenItems();
}

void PlayerToolbar::addSpacer()
{
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
}

QAction* PlayerToolbar::action(Item item) const { return actions_[slot(item)]; }

// Rewrites the controls in full, whichever signal fired, so it can run at any time after
// construction. setChecked() emits toggled but not triggered, and the pane and cut handlers listen
// to triggered, so updating them here does not call back into the view or the controller.
void PlayerToolbar::refresh()
{
    QAction* pane = action(Item::gcodePane);
    const QString paneTitle = view_.showsGcodePane() ? AppStrings::hideGcodePane() : AppStrings::showGcodePane();
    pane->setText(actionText(paneTitle));
    pane->setToolTip(paneTitle);
    pane->setChecked(view_.showsGcodePane());
    pane->setEnabled(view_.hasGcodeSource());

    colorModes_->setModes(controller_.availableColorModes());
    colorModes_->setMode(controller_.colorMode());

    // The position in the array is the segment index: the first viewpoint gives 0. One that is not
    // in the array gives allViewpoints.size(), which matches no entry.
    const auto viewpoint = std::find(allViewpoints.begin(), allViewpoints.end(), view_.viewpoint());
    viewpoints_->setSelected(static_cast<int>(viewpoint - allViewpoints.begin()));

    action(Item::cut)->setChecked(controller_.isCutEnabled());

    QAction* inspector = action(Item::inspector);
    const QString inspectorTitle = view_.showsInspector() ? AppStrings::hideInspector() : AppStrings::showInspector();
    inspector->setText(actionText(inspectorTitle));
    inspector->setToolTip(inspectorTitle);
}

void PlayerToolbar::rebuildFollowMenu()
{
    // Deletes the old rows, which the menu owns, together with their connections.
    followMenu_->clear();
    const std::vector<PrinterConnection>& printers = controller_.settings().livePrinters();
    for (const PrinterConnection& printer : printers) {
        const QString name = printer.name.isEmpty() ? printer.host : printer.name;
        QAction* row = followMenu_->addAction(actionText(name));
        // A host that is no usable address cannot be followed.
        row->setEnabled(printer.baseURL().has_value());
        // The printer is captured by copy, because the row lives on after the loop and the
        // settings may replace their list before it is clicked.
        connect(row, &QAction::triggered, this, [this, printer] { following_.follow(printer); });
    }
    // Without printers the menu would open empty, so the button is disabled until the settings
    // list one.
    followButton_->setEnabled(!printers.empty());
}

// The action's own flag answers, so the result does not depend on whether the toolbar is on
// screen.
bool PlayerToolbar::isItemShown(Item item) const { return action(item)->isVisible(); }

void PlayerToolbar::setItemShown(Item item, bool shown)
{
    if (isItemShown(item) == shown) {
        return;
    }
    // The action changes first, because writeHiddenItems() collects the hidden set from the
    // actions.
    action(item)->setVisible(shown);
    writeHiddenItems();
}

// Sets the actions directly instead of calling setItemShown(), so loading writes nothing back. A
// missing key gives an empty list and every item shows. A stored identifier that matches no item
// is ignored, and the next write drops it.
void PlayerToolbar::readHiddenItems()
{
    const QStringList hidden = store_.value(QLatin1String(hiddenItemsKey)).toStringList();
    for (Item item : allItems) {
        const std::string_view id = identifier(item);
        action(item)->setVisible(!hidden.contains(QLatin1String(id.data(), static_cast<qsizetype>(id.size()))));
    }
}

// Replaces the whole stored list, in the order of allItems: with the cut and the export sheet
// hidden it becomes "cut", "export".
void PlayerToolbar::writeHiddenItems() const
{
    QStringList hidden;
    for (Item item : allItems) {
        if (!isItemShown(item)) {
            const std::string_view id = identifier(item);
            hidden.append(QLatin1String(id.data(), static_cast<qsizetype>(id.size())));
        }
    }
    store_.setValue(QLatin1String(hiddenItemsKey), hidden);
}

void PlayerToolbar::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once; the choice arrives later through the toggled connections.
    customization_->popup(event->globalPos());
    event->accept();
}

} // namespace stratavue
