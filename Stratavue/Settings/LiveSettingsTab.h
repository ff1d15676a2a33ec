#pragma once

#include <QUuid>
#include <QWidget>

#include <vector>

class QFormLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace stratavue {

struct PrinterConnection;
class PrinterKeyStore;
class PrinterRow;
class StudioSettings;

// The printers page: the networked printers that a document can follow, edited in place.
// Every change of the list goes to the settings at once; API keys go only to the key store.
// GUI thread only.
class LiveSettingsTab : public QWidget {
    Q_OBJECT
public:
    // Both objects must outlive the page.
    LiveSettingsTab(StudioSettings& settings, PrinterKeyStore& keys, QWidget* parent = nullptr);

    // Appends a new printer (new id, empty name and host, Moonraker) and puts the cursor in its name.
    void addPrinter();
    // Removes every printer with this id, and its stored key.
    void deletePrinter(const QUuid& id);

    // One row per configured printer, in list order.
    const std::vector<PrinterRow*>& rows() const { return rows_; }
    QPushButton* addButton() const { return add_; }
    QLabel* emptyMessage() const { return empty_; }

signals:
    // Rows came, went or changed height: the page wants another height.
    void rowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rowEdited(PrinterRow* row, const PrinterConnection& printer);
    void fitScrollToRows();

    StudioSettings& settings_;
    PrinterKeyStore& keys_;
    QFormLayout* form_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<PrinterRow*> rows_;
    bool refitScheduled_ = false;
};

} // namespace stratavue
