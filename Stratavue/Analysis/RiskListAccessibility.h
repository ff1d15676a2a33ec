#pragma once

#include <QAccessibleWidget>

#include <cstddef>

namespace stratavue {

class RiskList;

// The risk list as assistive tools see it: a list whose children are its rows, each an element
// of its own (a button that selects its risk, selected when it is the chosen one, read as the
// row's spoken text), then the detail of the selected risk. The rows are drawn, not widgets, so
// their elements are made here. GUI thread only.
class RiskListAccessibility final : public QAccessibleWidget {
public:
    explicit RiskListAccessibility(RiskList* list);

    // Registers the accessibility factory for risk lists once per process.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    RiskList* list() const;
};

// One drawn row of a risk list.
class RiskRowAccessibility final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RiskRowAccessibility(RiskList* list, std::size_t row);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    std::size_t row() const { return row_; }

private:
    RiskList* list_;
    std::size_t row_;
};

} // namespace stratavue
