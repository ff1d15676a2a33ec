/*
 * Lays out two panes above a shared position slider, a risk track per file and the metrics table,
 * and keeps them in step with one ComparisonViewModel. Input goes one way: the slider and the
 * track marks call setPosition(), and the model's signals bring the result back through the
 * refresh functions. The comparison starts by itself when the second job arrives. Its analyses are
 * then watched phase by phase, each change refreshing markers, metrics and table.
 */
#include "Stratavue/Comparison/ComparisonWindow.h"

#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Comparison/ComparisonPane.h"
#include "Stratavue/Comparison/ComparisonStrings.h"
#include "Stratavue/Comparison/ComparisonTable.h"
#include "Stratavue/Comparison/JumpingSliderStyle.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Timeline/RiskTrack.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace stratavue {

using Side = ComparisonViewModel::Side;

ComparisonWindow::ComparisonWindow(ComparisonRequest request, StudioSettings& settings,
                                   ComparisonViewModel::Options options, QWidget* parent)
    : QMainWindow(parent), request_(std::move(request)), settings_(settings),
      model_(std::make_unique<ComparisonViewModel>(std::move(options)))
{
    // Closing deletes the window, so it has to be created with new and not held by value.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("comparison"));
    setWindowTitle(AppStrings::compareWindowTitle());
    setMinimumSize(minimumSize);
    resize(defaultSize);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* panes = new QHBoxLayout;
    panes->setSpacing(1);
    // The panes take a reference to the model, which the initializer list has already made. Equal
    // stretch gives both the same width.
    leftPane_ = new ComparisonPane(*model_, Side::left, request_.left, content);
    rightPane_ = new ComparisonPane(*model_, Side::right, request_.right, content);
    panes->addWidget(leftPane_, 1);
    panes->addWidget(rightPane_, 1);
    column->addLayout(panes, 1);
    column->addWidget(makeDivider(content));
    column->addWidget(makeControls(content));
    setCentralWidget(content);

    ComparisonViewModel& model = *model_;
    // Either side's job may arrive last, so both lead to the same check.
    connect(&model.left(), &DocumentViewModel::jobChanged, this, &ComparisonWindow::jobsChanged);
    connect(&model.right(), &DocumentViewModel::jobChanged, this, &ComparisonWindow::jobsChanged);
    connect(&model, &ComparisonViewModel::analysesChanged, this, &ComparisonWindow::analysesChanged);
    connect(&model, &ComparisonViewModel::comparisonChanged, this, &ComparisonWindow::refreshTable);
    connect(&model, &ComparisonViewModel::analysisMetricsChanged, this, &ComparisonWindow::refreshTable);
    connect(&model, &ComparisonViewModel::leftMarkersChanged, this, &ComparisonWindow::refreshTracks);
    connect(&model, &ComparisonViewModel::rightMarkersChanged, this, &ComparisonWindow::refreshTracks);
    connect(&model, &ComparisonViewModel::positionChanged, this, &ComparisonWindow::refreshSlider);

    // Nothing is loaded yet, so these two calls hide the tracks and the table until there is
    // something to show.
    refreshTracks();
    refreshTable();
    // Comes last, once every connection is in place, so that no job or failure is missed.
    model.load(request_);
}

ComparisonWindow::~ComparisonWindow()
{
    // The panes watch the model: they go first.
    delete takeCentralWidget();
    model_->stop();
}

QWidget* ComparisonWindow::makeControls(QWidget* parent)
{
    auto* controls = new QWidget(parent);
    controls->setObjectName(QStringLiteral("controls"));
    controls->setAutoFillBackground(true);
    controls->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* positionRow = new QHBoxLayout;
    positionRow->setSpacing(12);
    QLabel* label = secondaryLabel(AppStrings::comparePosition(), controls);
    label->setFont(textFont(TextRole::callout, label->font()));
    label->setFixedWidth(130);
    positionRow->addWidget(label);
    slider_ = new QSlider(Qt::Horizontal, controls);
    // The slider holds whole steps; dividing by sliderSteps gives the model's 0 … 1, and
    // refreshSlider() multiplies back.
    slider_->setRange(0, sliderSteps);
    slider_->setAccessibleName(AppStrings::comparePosition());
    slider_->setObjectName(QStringLiteral("positionSlider"));
    slider_->setStyle(new JumpingSliderStyle(slider_));
    positionRow->addWidget(slider_, 1);
    column->addLayout(positionRow);
    // Before the connection below, so that taking over the model's starting position is not sent
    // back as a move by the user.
    refreshSlider();
    connect(slider_, &QSlider::valueChanged, this,
            [this](int value) { model_->setPosition(double(value) / double(sliderSteps)); });

    tracks_ = new QWidget(controls);
    auto* trackColumn = new QVBoxLayout(tracks_);
    trackColumn->setContentsMargins(0, 0, 0, 0);
    trackColumn->setSpacing(12);
    // The tracks start without markers; refreshTracks() fills them as the analyses find risks.
    leftTrack_ = new RiskTrack(request_.left.fileName(), {}, tracks_);
    rightTrack_ = new RiskTrack(request_.right.fileName(), {}, tracks_);
    for (RiskTrack* track : {leftTrack_, rightTrack_}) {
        trackColumn->addWidget(track);
        // A marker's position is already on the shared scale, so it passes unchanged, and
        // positionChanged then moves the slider along.
        connect(track, &RiskTrack::markerSelected, this, [this](double position) { model_->setPosition(position); });
    }
    column->addWidget(tracks_);

    table_ = new ComparisonTable(controls);
    column->addWidget(table_);
    return controls;
}

ComparisonPane* ComparisonWindow::pane(Side side) const { return side == Side::left ? leftPane_ : rightPane_; }

RiskTrack* ComparisonWindow::riskTrack(Side side) const { return side == Side::left ? leftTrack_ : rightTrack_; }

// Asks whether the table itself was hidden, not whether it is on screen, so the answer also holds
// before the window is shown.
bool ComparisonWindow::showsTable() const { return !table_->isHidden(); }

bool ComparisonWindow::showsRiskTracks() const { return !tracks_->isHidden(); }

// Ends the work at once, as the deletion that follows a close is deferred to the event loop.
void ComparisonWindow::closeEvent(QCloseEvent* event)
{
    model_->stop();
    QMainWindow::closeEvent(event);
}

// Acts only on the step from "not both" to "both". A job that changes while both are present does
// not start the comparison again.
void ComparisonWindow::jobsChanged()
{
    const bool both = model_->hasBothJobs();
    const bool becameTrue = both && !hadBothJobs_;
    hadBothJobs_ = both;
    if (becameTrue)
        model_->startComparison(settings_);
}

void ComparisonWindow::analysesChanged()
{
    for (AnalysisViewModel* analysis : {model_->leftAnalysis(), model_->rightAnalysis()}) {
        if (!analysis)
            continue;
        // The model announces the analyses before running them, so this connection is there for
        // the first phase. The refresh comes before the table, which then reads current metrics.
        connect(analysis, &AnalysisViewModel::phaseChanged, this, [this] {
            model_->refreshAnalysisResults();
            // The running row and the failure follow the phases, which the metrics alone do not show.
            refreshTable();
        });
    }
    refreshTracks();
    refreshTable();
}

void ComparisonWindow::refreshTable()
{
    const std::optional<PrintJobComparison>& comparison = model_->comparison();
    table_->setVisible(comparison.has_value());
    if (!comparison)
        return;
    // Filled by position, so the order must match the fields of ComparisonTable::Content. Swapping
    // the two flags or the two names would still compile and show the wrong state or file.
    table_->setContent({*comparison, model_->analysisMetrics(), model_->isAnalyzing(), model_->analysisFailed(),
                        request_.left.fileName(), request_.right.fileName(), model_->analysisNotices(),
                        model_->mixesDurationSources()});
    // As tall as the table, at most 300 points: the panes keep the rest of the window.
    table_->setFixedHeight(std::min(300, table_->naturalHeight()));
}

void ComparisonWindow::refreshTracks()
{
    // Checking the left analysis is enough, as the model makes both before it announces them.
    tracks_->setVisible(model_->leftAnalysis() != nullptr);
    leftTrack_->setMarkers(model_->leftMarkers());
    rightTrack_->setMarkers(model_->rightMarkers());
}

// Brings the slider to a position set elsewhere, such as by a click on a marker. After a drag the
// rounded value equals the slider's own, and the call ends early.
void ComparisonWindow::refreshSlider()
{
    const int value = int(std::lround(model_->position() * sliderSteps));
    if (slider_->value() == value)
        return;
    // Without the blocker the rounded step would return through valueChanged and replace the exact
    // position. If there were 1000 steps, 0.33333 would become 333 and come back as 0.333.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(value);
}

} // namespace stratavue
