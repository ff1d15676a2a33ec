/*
 * Shows an export in one of two groups of widgets: the result, for a finished file or a failure,
 * or the running bar with its status line. Every refresh reads the model afresh and keeps no state
 * of its own, so the signals serve merely as a prompt to look again. A finished file takes
 * precedence over a failure, and both over progress.
 */
#include "Stratavue/Export/ExportProgressPanel.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Desktop/FileReveal.h"
#include "Stratavue/Export/ExportSheet.h"
#include "Stratavue/Export/ExportStrings.h"
#include "Stratavue/Export/ExportViewModel.h"
#include "Stratavue/Model/AppStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace stratavue {

namespace {

// The bar counts in thousandths, as QProgressBar takes whole numbers and a finer scale moves more
// smoothly than percent.
constexpr int barSteps = 1000;
const QColor warningOrange(255, 149, 0);

// The remaining time is added while rendering if the model has an estimate. Having no progress yet
// falls through to the preparing text, as does any stage other than rendering and finishing.
QString statusText(const ExportViewModel& model)
{
    const std::optional<ExportProgress>& progress = model.progress();
    if (progress && progress->stage == ExportProgress::Stage::rendering) {
        if (const auto left = model.estimatedTimeLeft())
            return AppStrings::exportRenderingTimeLeft(progress->frame, progress->total,
                                                       ExportSheet::renderTimeText(*left));
        return AppStrings::exportRendering(progress->frame, progress->total);
    }
    if (progress && progress->stage == ExportProgress::Stage::finishing)
        return AppStrings::exportFinishing();
    return AppStrings::exportPreparing();
}

} // namespace

ExportProgressPanel::ExportProgressPanel(ExportViewModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("exportProgressPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Holds the icon, text and button as one unit, so update can swap it with running_ by a single
    // hide and show.
    result_ = new QWidget(this);
    auto* resultLayout = new QVBoxLayout(result_);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(12);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    resultIcon_ = new QLabel(result_);
    resultText_ = new QLabel(result_);
    resultText_->setObjectName(QStringLiteral("exportResult"));
    // A file name is part of this text; plain format keeps markup characters in it from being
    // interpreted.
    resultText_->setTextFormat(Qt::PlainText);
    resultText_->setWordWrap(true);
    line->addWidget(resultIcon_, 0, Qt::AlignTop);
    line->addWidget(resultText_, 1);
    resultLayout->addLayout(line);
    reveal_ = new QPushButton(AppStrings::exportRevealInFinder(), result_);
    reveal_->setObjectName(QStringLiteral("exportReveal"));
    // In a dialog, push buttons are auto-default and could be triggered by Enter; this one asks
    // for a click.
    reveal_->setAutoDefault(false);
    resultLayout->addWidget(reveal_, 0, Qt::AlignLeft);
    layout->addWidget(result_);

    running_ = new QWidget(this);
    auto* runningLayout = new QVBoxLayout(running_);
    runningLayout->setContentsMargins(0, 0, 0, 0);
    runningLayout->setSpacing(6);
    bar_ = new QProgressBar(running_);
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    runningLayout->addWidget(bar_);
    status_ = new QLabel(running_);
    status_->setObjectName(QStringLiteral("exportStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setForegroundRole(QPalette::PlaceholderText);
    // Fixed-width digits keep the line from shifting as the frame count runs.
    QFont digits = status_->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({QStringLiteral("monospace")});
    status_->setFont(digits);
    runningLayout->addWidget(status_);
    layout->addWidget(running_);

    connect(reveal_, &QPushButton::clicked, this, &ExportProgressPanel::revealFile);
    // These two signals are what refreshes the panel after construction, so a finished file
    // appears when one of them is emitted after the model has it.
    connect(&model_, &ExportViewModel::progressChanged, this, &ExportProgressPanel::update);
    connect(&model_, &ExportViewModel::failureChanged, this, &ExportProgressPanel::update);
    // Brings the panel to the model's present state, as the export may already be under way or
    // over.
    update();
}

// Chooses the visible group and fills it. The name hides QWidget::update, so calling it on this
// class refreshes the content instead of scheduling a repaint. Each branch sets the visibility of
// both groups, because the previous state may have been any of the three; the reveal button is
// handled separately, as a failure uses the same group but has no file to show.
void ExportProgressPanel::update()
{
    if (const auto file = model_.finishedFile()) {
        resultIcon_->setPixmap(
            symbolPixmap(u"checkmark.circle", {18, 18}, palette().color(QPalette::WindowText), devicePixelRatioF()));
        resultText_->setText(AppStrings::exportFinished(QString::fromStdString(file->filename().string())));
        reveal_->show();
        result_->show();
        running_->hide();
        return;
    }
    if (const auto& failure = model_.failure()) {
        resultIcon_->setPixmap(symbolPixmap(u"exclamationmark.triangle", {18, 18}, warningOrange, devicePixelRatioF()));
        // A file the disk did not take names its cause; otherwise the code names the failure, and
        // the detail some codes carry is for the log.
        if (const auto& fileFailure = failure->fileFailure())
            resultText_->setText(AppStrings::exportWriteFailed(AppStrings::fileWriteCause(*fileFailure)));
        else
            resultText_->setText(AppStrings::exportFailed(QString::fromLatin1(failure->codeName())));
        reveal_->hide();
        result_->show();
        running_->hide();
        return;
    }
    result_->hide();
    running_->show();
    // A missing fraction counts as 0, and the clamp keeps rounding errors within the bar's range:
    // 0.3337 becomes step 334, and 1.02 becomes 1000.
    const double fraction = model_.fractionCompleted().value_or(0.0);
    bar_->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * barSteps)));
    status_->setText(statusText(model_));
}

// Asks the model again at the time of the click rather than remembering the path, and does nothing
// if there is no finished file by then.
void ExportProgressPanel::revealFile()
{
    if (const auto file = model_.finishedFile())
        revealInFileManager(*file);
}

} // namespace stratavue
