#pragma once

#include "Stratavue/Journal/JournalTexts.h"
#include "Stratavue/Model/PrintJournal.h"

#include <QWidget>

class QLabel;

namespace stratavue {

// One printer's statistics: its name, then prints, failures and failure rate, then grams and
// hours, on a rounded quiet fill; read out as one element. GUI thread.
class PrinterStatsCard final : public QWidget {
    Q_OBJECT

public:
    // `usage` is what the printer's rows show, added up.
    PrinterStatsCard(const PrintJournal::PrinterStats& stats, const JournalTexts::PrinterUsage& usage,
                     QWidget* parent = nullptr);

    const PrintJournal::PrinterStats& stats() const { return stats_; }
    QString nameText() const;
    QString printsText() const;
    QString usageText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PrintJournal::PrinterStats stats_;
    QLabel* name_ = nullptr;
    QLabel* prints_ = nullptr;
    QLabel* usage_ = nullptr;
};

} // namespace stratavue
