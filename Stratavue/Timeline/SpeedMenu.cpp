/*
 * Builds one checkable action per entry of items() and shares those same QAction objects between
 * the button's own menu and other menus given to addItemsTo. The vector actions_ runs parallel to
 * items(), so setSpeed, action and addItemsTo pair the two by index. A triggered action passes
 * through setSpeed and then emits speedChosen, whereas a direct setSpeed call changes checks and
 * text without that signal.
 */
#include "Stratavue/Timeline/SpeedMenu.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Timeline/TimelineStrings.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

// Room on each side of a section title, as the styles draw it.
constexpr int sectionPadding = 12;

// "&" is a mnemonic marker in action texts.
QString actionText(const QString& text)
{
    // The copy is needed because replace works in place: "A&B" becomes "A&&B", which a menu or
    // button draws as a single "&".
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

SpeedMenu::SpeedMenu(QWidget* parent) : QToolButton(parent), group_(new QActionGroup(this)), menu_(new QMenu(this))
{
    // Unchecking is allowed so that a speed outside the lists checks nothing.
    group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const PlaybackSpeed& item : items()) {
        QAction* action = group_->addAction(actionText(itemText(item)));
        action->setCheckable(true);
        // The lambda captures item by value, since the vector returned by items() is gone once the
        // loop ends.
        connect(action, &QAction::triggered, this, [this, item] {
            // Triggering the item already checked unchecks it under ExclusiveOptional, and
            // setSpeed checks it again. Running it before the signal also lets slots read the new
            // value from speed().
            setSpeed(item);
            emit speedChosen(item);
        });
        actions_.push_back(action);
    }
    // Has to follow the loop, because addItemsTo reads actions_ by index.
    addItemsTo(menu_);
    setMenu(menu_);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::TabFocus);
    setFont(withTabularDigits(font()));
    setAccessibleName(AppStrings::speedAccessibilityLabel());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    showSpeed();
}

QString SpeedMenu::itemText(const PlaybackSpeed& speed)
{
    if (speed.kind == PlaybackSpeed::Kind::multiplier)
        return AppStrings::speedMultiplier(speed.multiplier);
    const double seconds = speed.target.count();
    // Zero, negative, NaN and infinite targets become 0, and others lose their fraction, so 30.9
    // gives 30. The cap of 9.0e18 lies just below the 64-bit maximum, which keeps the cast
    // defined.
    const auto whole = seconds > 0 && std::isfinite(seconds) ? static_cast<std::int64_t>(std::min(seconds, 9.0e18)) : 0;
    return AppStrings::durationSeconds(whole);
}

std::vector<PlaybackSpeed> SpeedMenu::items()
{
    std::vector<PlaybackSpeed> all;
    for (int factor : multipliers)
        all.push_back(PlaybackSpeed::times(factor));
    for (int seconds : targetSeconds)
        all.push_back(PlaybackSpeed::lasting(Seconds(seconds)));
    return all;
}

void SpeedMenu::setSpeed(const PlaybackSpeed& speed)
{
    speed_ = speed;
    const std::vector<PlaybackSpeed> all = items();
    for (std::size_t i = 0; i < all.size(); ++i)
        actions_[i]->setChecked(all[i] == speed);
    showSpeed();
}

QAction* SpeedMenu::action(const PlaybackSpeed& speed) const
{
    const std::vector<PlaybackSpeed> all = items();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == speed)
            return actions_[i];
    }
    // A speed outside the lists has no action, so callers must expect null.
    return nullptr;
}

void SpeedMenu::addItemsTo(QMenu* menu) const
{
    for (std::size_t i = 0; i < multipliers.size(); ++i)
        menu->addAction(actions_[i]);
    menu->addSection(AppStrings::targetDurationSection());
    // With seven multipliers, the target durations are the actions at indexes 7 to 9.
    for (std::size_t i = multipliers.size(); i < actions_.size(); ++i)
        menu->addAction(actions_[i]);
    // A menu is as wide as its items, not its section titles: leave room for the title whole.
    menu->setMinimumWidth(std::max(menu->minimumWidth(), sectionTitleWidth(*menu)));
}

int SpeedMenu::sectionTitleWidth(const QMenu& menu)
{
    QFont bold = menu.font();
    bold.setBold(true);
    const int margins = 2 * (menu.style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu) + sectionPadding);
    return QFontMetrics(bold).horizontalAdvance(AppStrings::targetDurationSection()) + margins;
}

QSize SpeedMenu::sizeHint() const
{
    // Wide enough for the widest item, so that choosing another speed never moves the bar.
    const QSize current = QToolButton::sizeHint();
    int widest = 0;
    for (const PlaybackSpeed& item : items())
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(item)));
    // The base hint already covers the current text, so only the difference is added: a widest
    // item of 40 and a current text of 25 add 15.
    const int extra = std::max(0, widest - fontMetrics().horizontalAdvance(text()));
    return QSize(current.width() + extra, current.height());
}

void SpeedMenu::changeEvent(QEvent* event)
{
    // The hint is measured with the font, so the layout has to ask for it again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QToolButton::changeEvent(event);
}

void SpeedMenu::showSpeed() { setText(actionText(itemText(speed_))); }

} // namespace stratavue
