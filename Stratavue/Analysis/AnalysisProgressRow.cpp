/*
 * Shows the view model's running fraction as a bar in whole thousandths, and hides the row in the
 * other phases. It connects to no signal itself: AnalysisTab calls refresh() whenever the phase
 * may have changed.
 */
#include "Stratavue/Analysis/AnalysisProgressRow.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

constexpr int steps = 1000;

} // namespace

AnalysisProgressRow::AnalysisProgressRow(const AnalysisViewModel& analysis, QWidget* parent)
    : QWidget(parent), analysis_(analysis), bar_(new QProgressBar(this)), caption_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    bar_->setRange(0, steps);
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(8);
    caption_->setText(AppStrings::analysisRunning());
    caption_->setTextFormat(Qt::PlainText);
    caption_->setForegroundRole(QPalette::PlaceholderText);
    caption_->setFont(textFont(TextRole::caption, font()));
    layout->addWidget(bar_);
    layout->addWidget(caption_);
    refresh();
}

void AnalysisProgressRow::refresh()
{
    const auto& phase = analysis_.phase();
    const bool running = phase.kind == AnalysisPhase::Kind::running;
    if (running) {
        // Clamped so that a fraction outside 0 to 1 stays within the bar's range, then rounded:
        // 0.4567 gives 457.
        const int value = static_cast<int>(std::lround(std::clamp(phase.fraction, 0.0, 1.0) * steps));
        if (value != bar_->value())
            bar_->setValue(value);
    }
    // Set after the value, so the row appears with the current fraction. Outside a run the bar
    // keeps its last value.
    setVisible(running);
}

int AnalysisProgressRow::value() const { return bar_->value(); }

} // namespace stratavue
