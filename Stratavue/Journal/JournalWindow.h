#pragma once

#include <QMainWindow>
#include <QSet>
#include <QUuid>

#include <vector>

class QAction;
class QMenu;
class QStackedWidget;
class QTableView;
class QUndoStack;

namespace stratavue {

class JournalEmptyState;
class JournalNotice;
class JournalSortModel;
class JournalStatsHeader;
class JournalTableModel;
class JournalViewModel;
class PrintJournal;
class StudioSettings;
struct JournalEntry;

// The journal of prints: per-printer statistics over a sortable table of the entries (newest
// first), deletion with undo, and for one selected entry the hand-off of its filament to the
// companion app. It follows the journal at every change. GUI thread only.
class JournalWindow : public QMainWindow {
    Q_OBJECT
public:
    // `journal` and `settings` must outlive the window.
    JournalWindow(PrintJournal& journal, StudioSettings& settings, QWidget* parent = nullptr);
    ~JournalWindow() override;

    static constexpr QSize defaultSize{860, 520};
    static constexpr QSize minimumContentSize{760, 420};

    // The parts, for the application and tests.
    JournalViewModel& viewModel() const { return *viewModel_; }
    QUndoStack* undoStack() const { return undoStack_; }
    QTableView* table() const { return table_; }
    JournalStatsHeader* statsHeader() const { return stats_; }
    JournalEmptyState* emptyState() const { return empty_; }
    JournalNotice* notice() const { return notice_; }
    bool isShowingEmptyState() const;
    QAction* deductAction() const { return deduct_; }
    QAction* deleteAction() const { return delete_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    // The menu the table opens for the rows of these ids; null when it would be empty.
    QMenu* contextMenu(const QSet<QUuid>& ids);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildActions();
    QWidget* buildContent();
    void journalChanged();
    void selectionChangedInTable();
    void restoreSelection();
    void refreshActions();
    void showContextMenu(const QPoint& position);
    static QString actionText(const QString& text);

    PrintJournal& journal_;
    StudioSettings& settings_;
    QUndoStack* undoStack_ = nullptr;
    JournalViewModel* viewModel_ = nullptr;
    JournalTableModel* model_ = nullptr;
    JournalSortModel* sorted_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    JournalEmptyState* empty_ = nullptr;
    JournalNotice* notice_ = nullptr;
    JournalStatsHeader* stats_ = nullptr;
    QTableView* table_ = nullptr;
    QAction* deduct_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    int sortColumn_ = 0;
    bool restoringSelection_ = false;
};

} // namespace stratavue
