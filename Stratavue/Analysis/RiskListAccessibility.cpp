/*
 * Presents a risk list to assistive tools as a tree of its rows plus the detail panel. Qt calls
 * the installed factory for a widget, which yields the list's interface; that one maps child
 * indexes and screen points to row elements, which the list itself makes and keeps. A row element
 * holds just the list and a row number and reads text, place and state from the list at each call.
 * Pressing it goes back through the list's chooseRow, the same path as a click.
 */
#include "Stratavue/Analysis/RiskListAccessibility.h"

#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Analysis/RiskRow.h"

#include <QWidget>

namespace stratavue {

namespace {

QAccessibleInterface* listFactory(const QString&, QObject* object)
{
    // Null for other objects lets Qt go on to its other factories.
    if (auto* list = qobject_cast<RiskList*>(object))
        return new RiskListAccessibility(list);
    return nullptr;
}

} // namespace

RiskListAccessibility::RiskListAccessibility(RiskList* list) : QAccessibleWidget(list, QAccessible::List) {}

void RiskListAccessibility::install()
{
    // The static's initializer runs on the first call alone, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&listFactory);
        return true;
    }();
    (void)installed;
}

// The cast holds because the constructor takes nothing but a RiskList.
RiskList* RiskListAccessibility::list() const { return static_cast<RiskList*>(widget()); }

int RiskListAccessibility::childCount() const
{
    // The detail counts only while visible, so this number changes with the selection; child() and
    // indexOfChild() apply the same test.
    return static_cast<int>(list()->rowCount()) + (list()->detail().isVisible() ? 1 : 0);
}

QAccessibleInterface* RiskListAccessibility::child(int index) const
{
    if (index < 0)
        return nullptr;
    const auto row = static_cast<std::size_t>(index);
    if (row < list()->rowCount())
        return list()->accessibleRow(row);
    // The detail comes right after the rows: with 5 rows, indexes 0 to 4 are rows and 5 is the
    // detail.
    if (row == list()->rowCount() && list()->detail().isVisible())
        return QAccessible::queryAccessibleInterface(&list()->detail());
    return nullptr;
}

int RiskListAccessibility::indexOfChild(const QAccessibleInterface* child) const
{
    // An element whose row number is past the current rows has no index.
    if (const auto* row = dynamic_cast<const RiskRowAccessibility*>(child))
        return row->row() < list()->rowCount() ? static_cast<int>(row->row()) : -1;
    if (child && child->object() == &list()->detail() && list()->detail().isVisible())
        return static_cast<int>(list()->rowCount());
    return -1;
}

QAccessibleInterface* RiskListAccessibility::childAt(int x, int y) const
{
    // Qt gives screen coordinates, while rowAt() and the detail's geometry use the list's own.
    const QPoint point = list()->mapFromGlobal(QPoint(x, y));
    if (const auto row = list()->rowAt(point))
        return list()->accessibleRow(*row);
    if (list()->detail().isVisible() && list()->detail().geometry().contains(point))
        return QAccessible::queryAccessibleInterface(&list()->detail());
    return nullptr;
}

RiskRowAccessibility::RiskRowAccessibility(RiskList* list, std::size_t row) : list_(list), row_(row) {}

// Text, rectangle, state and action check this first, since the list may have fewer rows than when
// the element was made.
bool RiskRowAccessibility::isValid() const { return list_ != nullptr && row_ < list_->rowCount(); }

// A drawn row has no QObject behind it, so parent() and window() go through the list.
QObject* RiskRowAccessibility::object() const { return nullptr; }

QWindow* RiskRowAccessibility::window() const { return list_->window()->windowHandle(); }

QAccessibleInterface* RiskRowAccessibility::childAt(int, int) const { return nullptr; }

QAccessibleInterface* RiskRowAccessibility::parent() const { return QAccessible::queryAccessibleInterface(list_); }

QAccessibleInterface* RiskRowAccessibility::child(int) const { return nullptr; }

int RiskRowAccessibility::childCount() const { return 0; }

int RiskRowAccessibility::indexOfChild(const QAccessibleInterface*) const { return -1; }

QString RiskRowAccessibility::text(QAccessible::Text type) const
{
    if (type != QAccessible::Name || !isValid())
        return {};
    return list_->riskRow(row_).accessibleText();
}

void RiskRowAccessibility::setText(QAccessible::Text, const QString&) {}

QRect RiskRowAccessibility::rect() const
{
    if (!isValid())
        return {};
    const QRect local = list_->rowRect(row_);
    // Only the corner needs mapping to the screen; the size stays the same.
    return QRect(list_->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role RiskRowAccessibility::role() const { return QAccessible::Button; }

QAccessible::State RiskRowAccessibility::state() const
{
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.selected = list_->isSelectedRow(row_);
    // Keyboard focus belongs to the list widget, so its selected row stands for the focused
    // element.
    state.focused = state.selected && list_->hasFocus();
    state.invisible = !list_->isVisible();
    return state;
}

void* RiskRowAccessibility::interface_cast(QAccessible::InterfaceType type)
{
    // Qt finds the press action through this cast; other interface types get null.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList RiskRowAccessibility::actionNames() const { return {pressAction()}; }

void RiskRowAccessibility::doAction(const QString& actionName)
{
    if (actionName == pressAction() && isValid())
        list_->chooseRow(row_);
}

QStringList RiskRowAccessibility::keyBindingsForAction(const QString&) const { return {}; }

} // namespace stratavue
