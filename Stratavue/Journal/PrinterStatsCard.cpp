/*
 * Turns one printer's statistics and the usage summed from its rows into a fixed-size card with
 * three lines of text. The constructor does nearly all the work: it copies the statistics, gets
 * the wording from JournalTexts and fills the labels. Nothing writes to them afterwards, so
 * changed numbers need a new card.
 */
#include "Stratavue/Journal/PrinterStatsCard.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Journal/JournalTexts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace stratavue {

PrinterStatsCard::PrinterStatsCard(const PrintJournal::PrinterStats& stats, const JournalTexts::PrinterUsage& usage,
                                   QWidget* parent)
    : QWidget(parent), stats_(stats)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);

    name_ = new QLabel(stats_.name, this);
    // Left to itself, QLabel guesses the format and would render a name that looks like rich text
    // instead of showing its characters.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(textFont(TextRole::callout, name_->font(), QFont::DemiBold));
    // An empty printer name still takes its line, so that every card lines up.
    name_->setMinimumHeight(name_->fontMetrics().height());
    layout->addWidget(name_);

    prints_ = secondaryLabel(JournalTexts::printsText(stats_), this);
    prints_->setFont(textFont(TextRole::caption, prints_->font()));
    layout->addWidget(prints_);

    usage_ = secondaryLabel(JournalTexts::usageText(usage), this);
    usage_->setFont(textFont(TextRole::caption, usage_->font()));
    layout->addWidget(usage_);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The getters read the labels back, so this must come after all three are created.
    setAccessibleName(QStringList{nameText(), printsText(), usageText()}.join(QStringLiteral(", ")));
}

QString PrinterStatsCard::nameText() const { return name_->text(); }
QString PrinterStatsCard::printsText() const { return prints_->text(); }
QString PrinterStatsCard::usageText() const { return usage_->text(); }

void PrinterStatsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // The colour is looked up at each paint, so a changed palette shows with the next repaint.
    painter.fillPath(shape, tone(ToneRole::fill, palette()));
}

} // namespace stratavue
