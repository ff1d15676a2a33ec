#pragma once

#include "Stratavue/Player/PlaybackSpeed.h"

#include <QToolButton>

#include <array>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace stratavue {

// The replay speed picker: a borderless button showing the chosen speed ("×8", "30 s") that
// opens a menu of the multipliers ×1 … ×64 and, under their own header, the target durations
// of 15, 30 and 60 seconds. The ten items are checkable actions of one exclusive group, which
// another menu (the Playback menu of the same window) shares through `addItemsTo`: choosing an
// item in either place emits `speedChosen`. GUI thread only.
class SpeedMenu final : public QToolButton {
    Q_OBJECT

public:
    static constexpr std::array<int, 7> multipliers{1, 2, 4, 8, 16, 32, 64};
    static constexpr std::array<int, 3> targetSeconds{15, 30, 60};

    explicit SpeedMenu(QWidget* parent = nullptr);

    // The item text of a speed: "×8", or "30 s" for a target (whole seconds, negative as 0).
    static QString itemText(const PlaybackSpeed& speed);
    // Every item, multipliers first.
    static std::vector<PlaybackSpeed> items();

    const PlaybackSpeed& speed() const { return speed_; }
    // Checks the item equal to `speed` (none when no item is) and shows its text.
    void setSpeed(const PlaybackSpeed& speed);

    QActionGroup* actionGroup() const { return group_; }
    QAction* action(const PlaybackSpeed& speed) const;
    // Adds the same ten actions to `menu`: the multipliers, then a section headed by the
    // target-duration title with the target durations.
    void addItemsTo(QMenu* menu) const;

    QSize sizeHint() const override;
    // The width a menu needs to show the section title whole.
    static int sectionTitleWidth(const QMenu& menu);

signals:
    // The user chose an item, here or in a menu sharing the actions.
    void speedChosen(const stratavue::PlaybackSpeed& speed);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showSpeed();

    PlaybackSpeed speed_ = PlaybackSpeed::times(8);
    QActionGroup* group_;
    QMenu* menu_;
    std::vector<QAction*> actions_;
};

} // namespace stratavue
