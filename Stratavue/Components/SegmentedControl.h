#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace stratavue {

// A row of joined, mutually exclusive buttons, one per option, at its ideal size. Only a user's
// choice emits `chosen`; rebuilding the options or selecting one from code never does. GUI thread only.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString title;   // shown when there is no icon; always the accessible name
        QIcon icon;      // shown alone when not null
        QString toolTip; // plain text
    };

    explicit SegmentedControl(QWidget* parent = nullptr);

    // Replaces the options; the selection is cleared.
    void setSegments(const std::vector<Segment>& segments);
    int count() const;
    // Selects option `index` (−1 or an index out of range: none) without emitting.
    void setSelected(int index);
    int selected() const; // −1 when none
    // The button of option `index`, for tests and accessibility.
    QAbstractButton* button(int index) const;

signals:
    void chosen(int index);

private:
    QHBoxLayout* layout_;
    QButtonGroup* group_;
};

} // namespace stratavue
