#pragma once

#include <QWidget>

class QLabel;

namespace stratavue {

// What the journal shows with no entries: a book, a title and how entries get there; while the
// journal's file is still being read, only that it is being read. GUI thread.
class JournalEmptyState final : public QWidget {
    Q_OBJECT

public:
    explicit JournalEmptyState(QWidget* parent = nullptr);

    void setLoading(bool loading);

    QLabel* title() const { return title_; }
    QLabel* description() const { return description_; }

private:
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
};

} // namespace stratavue
