#pragma once

#include "GcodeLive/PrinterConnection.h"

#include <QString>
#include <QToolBar>

#include <array>
#include <string_view>
#include <vector>

class QMenu;
class QSettings;
class QToolButton;

namespace stratavue {

class ColorModePicker;
class DocumentViewState;
class LiveFollowing;
class PlayerController;
class SegmentedControl;

// The document window's toolbar while a print is open in the player: the G-code pane, the colour
// mode, the viewpoint, the section cut, following a live printer, the export sheet and the
// inspector. It holds no state of its own beyond which items the user hid (a context menu hides
// or shows each one; the choice is kept in the settings). GUI thread only.
class PlayerToolbar : public QToolBar {
    Q_OBJECT

public:
    enum class Item { gcodePane, colorMode, viewpoint, cut, follow, exportSheet, inspector };
    static constexpr std::array<Item, 7> allItems{Item::gcodePane, Item::colorMode,   Item::viewpoint, Item::cut,
                                                  Item::follow,    Item::exportSheet, Item::inspector};
    // The settings key of the hidden items' identifiers.
    static constexpr const char* hiddenItemsKey = "toolbar.player.hidden";

    // "gcodePane", "colorMode", "viewpoint", "cut", "follow", "export", "inspector".
    static std::string_view identifier(Item item);

    // `controller`, `view`, `following` and `store` must outlive the toolbar.
    PlayerToolbar(PlayerController& controller, DocumentViewState& view, LiveFollowing& following, QSettings& store,
                  QWidget* parent = nullptr);

    // The toolbar's action for an item (a widget action for the pickers and the follow menu).
    QAction* action(Item item) const;
    bool isItemShown(Item item) const;
    // Shows or hides an item and remembers the choice.
    void setItemShown(Item item, bool shown);
    // The menu that hides or shows items, as the context menu opens it.
    QMenu* customizationMenu() const { return customization_; }
    // The live printers' menu, rebuilt from the settings when they change.
    QMenu* followMenu() const { return followMenu_; }
    ColorModePicker& colorModePicker() const { return *colorModes_; }
    SegmentedControl& viewpointPicker() const { return *viewpoints_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void addSpacer();
    void refresh();
    void rebuildFollowMenu();
    void readHiddenItems();
    void writeHiddenItems() const;

    PlayerController& controller_;
    DocumentViewState& view_;
    LiveFollowing& following_;
    QSettings& store_;
    std::array<QAction*, allItems.size()> actions_{};
    ColorModePicker* colorModes_;
    SegmentedControl* viewpoints_;
    QToolButton* followButton_;
    QMenu* followMenu_;
    QMenu* customization_;
};

} // namespace stratavue
