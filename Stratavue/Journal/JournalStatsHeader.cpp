/*
 * Lays out one statistics card per printer in a horizontal row inside a scroll area, rebuilding
 * the cards on each setStats() call and then fixing the strip's height to the tallest card.
 */
#include "Stratavue/Journal/JournalStatsHeader.h"

#include "Stratavue/Journal/PrinterStatsCard.h"

#include <QHBoxLayout>

#include <algorithm>

namespace stratavue {

JournalStatsHeader::JournalStatsHeader(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("journalStats"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    row_ = new QHBoxLayout(content);
    row_->setContentsMargins(12, 12, 12, 12);
    row_->setSpacing(12);
    row_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

void JournalStatsHeader::setStats(const std::vector<PrintJournal::PrinterStats>& stats,
                                  const std::vector<JournalEntry>& entries)
{
    // Deleting a card also takes it out of the layout and its parent; cards_ is cleared right
    // after because its pointers then dangle.
    for (PrinterStatsCard* card : cards_)
        delete card;
    cards_.clear();
    const std::vector<JournalTexts::PrinterUsage> usage = JournalTexts::shownUsage(stats, entries);
    for (std::size_t index = 0; index < stats.size(); ++index) {
        auto* card = new PrinterStatsCard(stats[index], usage[index], widget());
        row_->addWidget(card);
        cards_.push_back(card);
    }
    // As tall as the cards; as wide as the window allows, the rest scrolls.
    const QMargins margins = row_->contentsMargins();
    int width = margins.left() + margins.right();
    int height = 0;
    for (const PrinterStatsCard* card : cards_) {
        width += card->sizeHint().width() + row_->spacing();
        height = std::max(height, card->sizeHint().height());
    }
    // The minimum keeps the resizable scroll area from squeezing the cards: two cards 200 wide
    // give 12 + 12 + 2 × (200 + 12) = 448, and a narrower viewport scrolls.
    widget()->setMinimumWidth(width);
    setFixedHeight(height + margins.top() + margins.bottom());
}

} // namespace stratavue
