#include "Stratavue/Journal/PrinterStatsCard.h"

#include "Stratavue/Components/InspectorStyle.h"
#include "Stratavue/Components/WelcomeStyle.h"
#include "Stratavue/Journal/JournalTexts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace stratavue {

PrinterStatsCard::PrinterStatsCard(const PrintJournal::PrinterStats& stats, QWidget* parent)
    : QWidget(parent), stats_(stats)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);

    name_ = new QLabel(stats_.name, this);
    name_->setTextFormat(Qt::PlainText);
    QFont nameFont = InspectorStyle::calloutFont(name_->font());
    nameFont.setWeight(QFont::DemiBold);
    name_->setFont(nameFont);
    // An empty printer name still takes its line, so that every card lines up.
    name_->setMinimumHeight(name_->fontMetrics().height());
    layout->addWidget(name_);

    prints_ = InspectorStyle::secondaryLabel(JournalTexts::printsText(stats_), this);
    prints_->setFont(InspectorStyle::captionFont(prints_->font()));
    layout->addWidget(prints_);

    usage_ = InspectorStyle::secondaryLabel(JournalTexts::usageText(stats_), this);
    usage_->setFont(InspectorStyle::captionFont(usage_->font()));
    layout->addWidget(usage_);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    painter.fillPath(
        shape, WelcomeStyle::mixed(palette().color(QPalette::Window), palette().color(QPalette::WindowText), 0.07));
}

} // namespace stratavue
