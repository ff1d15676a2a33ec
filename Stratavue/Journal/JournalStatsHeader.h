#pragma once

#include "Stratavue/Model/PrintJournal.h"

#include <QScrollArea>

#include <vector>

class QHBoxLayout;

namespace stratavue {

class PrinterStatsCard;

// The strip of per-printer statistics above the journal's table: one card per printer in the
// order given, scrolling sideways without scroll bars when they do not fit. GUI thread.
class JournalStatsHeader final : public QScrollArea {
    Q_OBJECT

public:
    explicit JournalStatsHeader(QWidget* parent = nullptr);

    // Replaces the cards: one per element of `stats`, whose grams and time add up the rows of
    // `entries` as the table shows them.
    void setStats(const std::vector<PrintJournal::PrinterStats>& stats, const std::vector<JournalEntry>& entries);
    const std::vector<PrinterStatsCard*>& cards() const { return cards_; }

private:
    QHBoxLayout* row_ = nullptr;
    std::vector<PrinterStatsCard*> cards_;
};

} // namespace stratavue
