#include "Stratavue/Settings/LiveSettingsTab.h"

#include "Stratavue/Components/ContentSizedScrollArea.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/PrinterRow.h"
#include "Stratavue/Settings/SettingsForm.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

namespace {

QString escapedMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

LiveSettingsTab::LiveSettingsTab(StudioSettings& settings, PrinterKeyStore& keys, QWidget* parent)
    : QWidget(parent), settings_(settings), keys_(keys)
{
    auto* page = new QVBoxLayout(this);
    const SettingsSection section = addSettingsSection(page, AppStrings::settingsLivePrinters());

    empty_ = plainLabel(AppStrings::settingsLivePrintersEmpty(), section.box);
    empty_->setObjectName(QStringLiteral("printersEmpty"));
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    section.form->addRow(empty_);

    // The rows scroll once there are more than a few (fitScrollToRows), so that the window
    // stays on the screen.
    form_ = section.form;
    auto* scroll = new ContentSizedScrollArea(section.box);
    scroll_ = scroll;
    auto* list = new QWidget;
    list->setBackgroundRole(QPalette::Window);
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    rowsLayout_->addStretch();
    scroll->setWidget(list);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    section.form->addRow(scroll);

    add_ =
        new QPushButton(buttonSymbolIcon(u"plus"), escapedMnemonic(AppStrings::settingsLivePrinterAdd()), section.box);
    add_->setObjectName(QStringLiteral("printerAdd"));
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add_);
    addRow->addStretch();
    section.form->addRow(addRow);
    connect(add_, &QPushButton::clicked, this, &LiveSettingsTab::addPrinter);

    addFootnote(section, AppStrings::settingsLivePrintersFootnote());
    page->addStretch();

    refresh();
    connect(&settings_, &StudioSettings::livePrintersChanged, this, &LiveSettingsTab::refresh);
}

void LiveSettingsTab::addPrinter()
{
    auto printers = settings_.livePrinters();
    printers.push_back(
        PrinterConnection{QUuid::createUuid(), QString(), QString(), PrinterConnection::Kind::moonraker});
    settings_.setLivePrinters(std::move(printers));
    if (!rows_.empty())
        rows_.back()->nameField()->setFocus();
}

void LiveSettingsTab::deletePrinter(const QUuid& id)
{
    auto printers = settings_.livePrinters();
    std::erase_if(printers, [&id](const PrinterConnection& printer) { return printer.id == id; });
    // The settings remove the stored key of every printer that leaves the list.
    settings_.setLivePrinters(std::move(printers));
}

void LiveSettingsTab::rowEdited(PrinterRow* row, const PrinterConnection& printer)
{
    // A row edits its own element of the list: rows and list have the same order.
    const auto position = std::find(rows_.begin(), rows_.end(), row);
    auto printers = settings_.livePrinters();
    const auto index = static_cast<std::size_t>(position - rows_.begin());
    if (position == rows_.end() || index >= printers.size() || printers[index].id != printer.id)
        return;
    printers[index] = printer;
    settings_.setLivePrinters(std::move(printers));
}

void LiveSettingsTab::refresh()
{
    const auto& printers = settings_.livePrinters();
    // Rows are kept by id, so that the row being typed in keeps its focus and cursor.
    std::vector<PrinterRow*> unused = rows_;
    std::vector<PrinterRow*> next;
    next.reserve(printers.size());
    for (const PrinterConnection& printer : printers) {
        const auto same = std::find_if(unused.begin(), unused.end(),
                                       [&printer](const PrinterRow* row) { return row->printer().id == printer.id; });
        if (same != unused.end()) {
            (*same)->setPrinter(printer);
            next.push_back(*same);
            unused.erase(same);
            continue;
        }
        auto* row = new PrinterRow(printer, keys_);
        row->installEventFilter(this);
        connect(row, &PrinterRow::edited, this,
                [this, row](const PrinterConnection& edited) { rowEdited(row, edited); });
        connect(row, &PrinterRow::deleteRequested, this, &LiveSettingsTab::deletePrinter);
        next.push_back(row);
    }
    const bool sameRows = next == rows_;
    // A row may be going away from inside its own delete button's click: deleted later.
    for (PrinterRow* row : unused) {
        row->discardKeyEdit();
        row->hide();
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    rows_ = std::move(next);
    form_->setRowVisible(empty_, rows_.empty());
    form_->setRowVisible(scroll_, !rows_.empty());
    if (sameRows) {
        fitScrollToRows();
        return;
    }
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        rowsLayout_->removeWidget(rows_[index]);
        rowsLayout_->insertWidget(static_cast<int>(index), rows_[index]);
        // At once rather than on the next turn of the event loop: the row is ready to be typed in.
        rows_[index]->show();
    }
    // Measured once shown, with the style's sizes.
    fitScrollToRows();
    emit rowsChanged();
}

bool LiveSettingsTab::eventFilter(QObject* watched, QEvent* event)
{
    // A row grows or shrinks in place (a PrusaLink printer shows its key field, a warning comes
    // or goes): the list and the window take its new height once its layout has settled.
    if (event->type() == QEvent::LayoutRequest && !refitScheduled_ &&
        std::find(rows_.begin(), rows_.end(), watched) != rows_.end()) {
        refitScheduled_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refitScheduled_ = false;
                const QSize before(scroll_->minimumHeight(), scroll_->maximumHeight());
                fitScrollToRows();
                if (QSize(scroll_->minimumHeight(), scroll_->maximumHeight()) != before)
                    emit rowsChanged();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void LiveSettingsTab::fitScrollToRows()
{
    // The scroll area takes the rows' own height, so that a new printer's fields show whole:
    // at least the first two rows, at most three, beyond which the list scrolls and the window
    // stays on the screen.
    const auto rowsHeight = [this](std::size_t count) {
        int height = 2 * scroll_->frameWidth();
        for (std::size_t index = 0; index < std::min(rows_.size(), count); ++index)
            height += rows_[index]->sizeHint().height() + (index > 0 ? rowsLayout_->spacing() : 0);
        return height;
    };
    scroll_->setMinimumHeight(rowsHeight(2));
    scroll_->setMaximumHeight(rowsHeight(3));
}

} // namespace stratavue
