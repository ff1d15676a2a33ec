/*
 * Builds the journal's window and keeps its parts in step with the journal, the settings and the
 * selection. A journal change runs journalChanged(), which picks the page, rebuilds the
 * statistics, puts the selection back and updates the actions. Selecting rows writes their ids to
 * the view model, whose signal leads back to restoreSelection() and refreshActions(), so the view
 * model keeps the selection and the table displays it. The constructor creates the undo stack, the
 * view model, the actions and the content in that order, as later steps use earlier ones.
 */
#include "Stratavue/Journal/JournalWindow.h"

#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Journal/JournalEmptyState.h"
#include "Stratavue/Journal/JournalNotice.h"
#include "Stratavue/Journal/JournalSortModel.h"
#include "Stratavue/Journal/JournalStatsHeader.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Journal/JournalTableModel.h"
#include "Stratavue/Journal/JournalViewModel.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace stratavue {

namespace {

// File names lose their middle when too long: the start and the extension both tell.
class MiddleElidingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

} // namespace

JournalWindow::JournalWindow(PrintJournal& journal, StudioSettings& settings, QWidget* parent)
    : QMainWindow(parent), journal_(journal), settings_(settings)
{
    setObjectName(QStringLiteral("journal"));
    setWindowTitle(AppStrings::journalWindowTitle());
    undoStack_ = new QUndoStack(this);
    viewModel_ = new JournalViewModel(journal_, settings_, undoStack_, this);
    buildActions();
    setCentralWidget(buildContent());
    setMinimumSize(minimumContentSize);
    resize(defaultSize);

    // Has to come after buildContent(): the table model connected to the same signal there, and Qt
    // calls slots in connection order. The table is therefore already reset when journalChanged()
    // puts the selection back; the other way round, the reset would wipe it again.
    connect(&journal_, &PrintJournal::entriesChanged, this, &JournalWindow::journalChanged);
    connect(&settings_, &StudioSettings::spoolhavenEnabledChanged, this, &JournalWindow::refreshActions);
    connect(viewModel_, &JournalViewModel::selectionChanged, this, [this] {
        restoreSelection();
        refreshActions();
    });
    journalChanged();
}

JournalWindow::~JournalWindow() = default;

// Qt reads a single & in an action's text as a mnemonic marker, so each is doubled to show as
// itself: "A & B" becomes "A && B".
QString JournalWindow::actionText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void JournalWindow::buildActions()
{
    auto* toolbar = addToolBar(AppStrings::journalWindowTitle());
    toolbar->setObjectName(QStringLiteral("journalToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Otherwise a right click would bring up the main window's own menu, which can hide the
    // toolbar.
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    deduct_ = new QAction(buttonSymbolIcon(u"scalemass"), actionText(AppStrings::journalDeductAction()), this);
    deduct_->setObjectName(QStringLiteral("journalDeduct"));
    deduct_->setToolTip(AppStrings::journalDeductAction().toHtmlEscaped());
    connect(deduct_, &QAction::triggered, this, [this] {
        if (const auto url = viewModel_->deductURL(viewModel_->selectedEntries()))
            viewModel_->openDeductURL(*url);
    });
    toolbar->addAction(deduct_);

    delete_ = new QAction(buttonSymbolIcon(u"trash"), actionText(AppStrings::journalDelete()), this);
    delete_->setObjectName(QStringLiteral("journalDelete"));
    delete_->setToolTip(AppStrings::journalDelete().toHtmlEscaped());
    delete_->setShortcuts({QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)});
    connect(delete_, &QAction::triggered, this, [this] { viewModel_->remove(viewModel_->selectedEntries()); });
    toolbar->addAction(delete_);

    undo_ = undoStack_->createUndoAction(this, AppStrings::menuUndo());
    undo_->setObjectName(QStringLiteral("journalUndo"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = undoStack_->createRedoAction(this, AppStrings::menuRedo());
    redo_->setObjectName(QStringLiteral("journalRedo"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The window's keys: Ctrl+Z, Shift+Ctrl+Z and Delete act on the journal wherever the focus is
    // in this window (the menu bar is the application's, shared by every window).
    addActions({undo_, redo_, delete_});
}

// Returns the central widget: the notice on top, a stack of two pages below it. Page 0 is the
// empty state, page 1 the statistics and the table; journalChanged() picks page 1 by number, so
// the order of the addWidget() calls matters.
QWidget* JournalWindow::buildContent()
{
    pages_ = new QStackedWidget(this);
    empty_ = new JournalEmptyState(pages_);
    pages_->addWidget(empty_);

    auto* content = new QWidget(pages_);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stats_ = new JournalStatsHeader(content);
    layout->addWidget(stats_);
    layout->addWidget(makeDivider(content));

    model_ = new JournalTableModel(journal_, this);
    sorted_ = new JournalSortModel(this);
    sorted_->setSourceModel(model_);
    table_ = new QTableView(content);
    table_->setObjectName(QStringLiteral("journalTable"));
    // The view shows the sorted proxy, so a view row is not a journal row; entries are identified
    // through IdRole, not by row number.
    table_->setModel(sorted_);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setIconSize(QSize(16, 16));
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->verticalHeader()->hide();
    table_->setItemDelegateForColumn(JournalTableModel::file, new MiddleElidingDelegate(table_));
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    const struct {
        int column;
        QHeaderView::ResizeMode mode;
        int width;
    } columns[] = {
        {JournalTableModel::date, QHeaderView::Interactive, 140},
        {JournalTableModel::file, QHeaderView::Stretch, 0},
        {JournalTableModel::printer, QHeaderView::Stretch, 0},
        {JournalTableModel::outcome, QHeaderView::Stretch, 0},
        {JournalTableModel::mass, QHeaderView::Interactive, 70},
        {JournalTableModel::duration, QHeaderView::Interactive, 80},
    };
    for (const auto& column : columns) {
        header->setSectionResizeMode(column.column, column.mode);
        if (column.width > 0)
            header->resizeSection(column.column, column.width);
    }
    // Newest first; the outcome column does not sort, so a click on it keeps the last order.
    table_->setSortingEnabled(true);
    table_->sortByColumn(JournalTableModel::date, Qt::DescendingOrder);
    sortColumn_ = JournalTableModel::date;
    // A click moves the header's arrow even to a column the sort model refuses. sortColumn_
    // remembers the last accepted column: with dates descending, a click on the outcome column
    // leaves the rows alone and puts the arrow back on the date, descending.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this, header](int column, Qt::SortOrder) {
        if (JournalSortModel::isSortable(column)) {
            sortColumn_ = column;
            return;
        }
        // Unblocked, setSortIndicator() would emit sortIndicatorChanged again and make the table
        // sort once more.
        const QSignalBlocker blocker(header);
        header->setSortIndicator(sortColumn_, sorted_->sortOrder());
    });
    layout->addWidget(table_, 1);
    pages_->addWidget(content);

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &JournalWindow::selectionChangedInTable);
    connect(table_, &QWidget::customContextMenuRequested, this, &JournalWindow::showContextMenu);

    // What the journal could not do stands above the entries, and above the empty state too.
    auto* window = new QWidget(this);
    auto* windowLayout = new QVBoxLayout(window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    notice_ = new JournalNotice(journal_, window);
    windowLayout->addWidget(notice_);
    windowLayout->addWidget(pages_, 1);
    return window;
}

void JournalWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The companion app may have come or gone while the user was elsewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshActions();
}

bool JournalWindow::isShowingEmptyState() const { return pages_->currentWidget() == empty_; }

void JournalWindow::journalChanged()
{
    const bool empty = journal_.entries().empty();
    empty_->setLoading(journal_.isLoading());
    pages_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : pages_->widget(1));
    stats_->setStats(journal_.printerStats(), journal_.entries());
    restoreSelection();
    refreshActions();
}

// Turns the selected rows into entry ids for the view model. Changes made by restoreSelection()
// are skipped: they came from the view model, and writing them back would drop ids that have no
// row at the moment.
void JournalWindow::selectionChangedInTable()
{
    if (restoringSelection_)
        return;
    QSet<QUuid> ids;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        ids.insert(row.data(JournalTableModel::IdRole).toUuid());
    viewModel_->setSelection(std::move(ids));
}

// Compares the ids selected in the table with the view model's and, if they differ, selects the
// matching rows wherever sorting has put them. Qt resets a selection model without emitting
// selectionChanged, so the view model's ids outlive a journal change. Ids without a row are passed
// over.
void JournalWindow::restoreSelection()
{
    // The table forgets its selection when the journal changes; the ids it had come back.
    const QSet<QUuid>& ids = viewModel_->selection();
    QSet<QUuid> shown;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        shown.insert(row.data(JournalTableModel::IdRole).toUuid());
    if (shown == ids)
        return;
    QItemSelection selection;
    for (int row = 0; row < sorted_->rowCount(); ++row) {
        const QModelIndex index = sorted_->index(row, 0);
        // selectedRows() reports a row only when all its columns are selected, so the range runs
        // from column 0 to the last one, 6 - 1 = 5.
        if (ids.contains(index.data(JournalTableModel::IdRole).toUuid()))
            selection.select(index, sorted_->index(row, JournalTableModel::columns - 1));
    }
    // Keeping the earlier value lets a nested call leave the flag set for the outer one still
    // running.
    const bool wasRestoring = std::exchange(restoringSelection_, true);
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    restoringSelection_ = wasRestoring;
}

void JournalWindow::refreshActions()
{
    const std::vector<JournalEntry> selected = viewModel_->selectedEntries();
    deduct_->setVisible(viewModel_->deductURL(selected).has_value());
    delete_->setEnabled(!viewModel_->selection().isEmpty());
}

// Builds the menu for the given ids, or returns null when none of them is in the journal. The menu
// deletes itself on closing, so the caller shows it and must not keep the pointer.
QMenu* JournalWindow::contextMenu(const QSet<QUuid>& ids)
{
    const std::vector<JournalEntry> entries = viewModel_->entries(ids);
    const auto url = viewModel_->deductURL(entries);
    if (!url && entries.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (url) {
        QAction* deduct = menu->addAction(actionText(AppStrings::journalDeductAction()));
        deduct->setObjectName(QStringLiteral("journalDeduct"));
        // Captured by value, as the entries are below: the menu acts on what it was opened for
        // even if the selection changes meanwhile.
        connect(deduct, &QAction::triggered, this, [this, link = *url] { viewModel_->openDeductURL(link); });
    }
    if (!entries.empty()) {
        QAction* remove = menu->addAction(buttonSymbolIcon(u"trash"), actionText(AppStrings::journalDelete()));
        remove->setObjectName(QStringLiteral("journalDelete"));
        connect(remove, &QAction::triggered, this, [this, entries] { viewModel_->remove(entries); });
    }
    return menu;
}

void JournalWindow::showContextMenu(const QPoint& position)
{
    const QModelIndex index = table_->indexAt(position);
    if (!index.isValid())
        return;
    // The rows a menu is for: the selection when it is opened on a selected row, else that row.
    const QUuid clicked = index.data(JournalTableModel::IdRole).toUuid();
    QSet<QUuid> ids = viewModel_->selection();
    if (!ids.contains(clicked))
        ids = {clicked};
    // The table reports the position in viewport coordinates, so the viewport has to map it;
    // mapping from the table would be off by the header's height.
    if (QMenu* menu = contextMenu(ids))
        menu->popup(table_->viewport()->mapToGlobal(position));
}

} // namespace stratavue
