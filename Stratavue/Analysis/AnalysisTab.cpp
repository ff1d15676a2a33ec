/*
 * Keeps the widgets of the analysis page in step with the view model, which owns the phase, report
 * and risks. Signals lead to a few private methods: onPhaseChanged() decides what is visible,
 * onRisksChanged() adds to the list or rebuilds it, and refreshProfileTexts() rewrites what
 * depends on the profile. The seen ids and the counts mirror what the list was last given, so a
 * risk found during a run costs one added row instead of a rebuild. The view model is held by
 * reference and must outlive the tab.
 */
#include "Stratavue/Analysis/AnalysisTab.h"

#include "Stratavue/Analysis/AnalysisHeader.h"
#include "Stratavue/Analysis/AnalysisMessage.h"
#include "Stratavue/Analysis/AnalysisNotice.h"
#include "Stratavue/Analysis/AnalysisProgressRow.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisTexts.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Analysis/ScoreRing.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentSourceModel.h"

#include <QVBoxLayout>

#include <algorithm>

namespace stratavue {

AnalysisTab::AnalysisTab(AnalysisViewModel& analysis, OnSelect onSelect, QWidget* parent,
                         RiskDetail::ExcerptReader excerptReader)
    : QWidget(parent), analysis_(analysis), header_(new AnalysisHeader(analysis, this)),
      guessedNotice_(new AnalysisNotice(QStringLiteral("questionmark.circle"), this)),
      degradedNotice_(new AnalysisNotice(QStringLiteral("exclamationmark.triangle"), this)),
      budgetNotice_(new AnalysisNotice(QStringLiteral("exclamationmark.triangle"), this)),
      progress_(new AnalysisProgressRow(analysis, this)),
      list_(new RiskList(std::move(onSelect), this, std::move(excerptReader))),
      noRisk_(new AnalysisMessage(QStringLiteral("checkmark.seal"), AppStrings::analysisNoRiskTitle(), this)),
      partialNoRisk_(new AnalysisMessage(QStringLiteral("checkmark.circle"), QString(), this)),
      failure_(new AnalysisMessage(QStringLiteral("xmark.circle"), AppStrings::analysisFailed(), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(header_);
    layout->addWidget(guessedNotice_);
    layout->addWidget(degradedNotice_);
    layout->addWidget(budgetNotice_);
    layout->addWidget(progress_);
    layout->addWidget(list_);
    layout->addWidget(noRisk_);
    layout->addWidget(partialNoRisk_);
    layout->addWidget(failure_);
    layout->addStretch(1);
    degradedNotice_->setText(AppStrings::analysisDegraded());

    connect(&analysis_, &AnalysisViewModel::phaseChanged, this, &AnalysisTab::onPhaseChanged);
    // The view model emits phaseChanged before it updates its running flag, so the header is
    // refreshed again once the flag has changed.
    connect(&analysis_, &AnalysisViewModel::isRunningChanged, header_, &AnalysisHeader::refreshState);
    connect(&analysis_, &AnalysisViewModel::reportChanged, this, &AnalysisTab::onPhaseChanged);
    connect(&analysis_, &AnalysisViewModel::risksChanged, this, &AnalysisTab::onRisksChanged);
    // A new severity filter changes which rows exist even though the risks are the same, hence a
    // full reset.
    connect(&analysis_, &AnalysisViewModel::shownSeveritiesChanged, this, &AnalysisTab::resetRisks);
    connect(&analysis_, &AnalysisViewModel::selectionChanged, this,
            [this] { list_->setSelection(analysis_.selection()); });
    connect(&analysis_, &AnalysisViewModel::profileChanged, this, [this] {
        header_->refreshProfiles();
        refreshProfileTexts();
    });
    connect(&analysis_, &AnalysisViewModel::profilesChanged, header_, &AnalysisHeader::refreshProfiles);

    // Signals tell only of later changes, so the current state is read once here. A tab built on a
    // finished analysis then shows its result at once.
    resetRisks();
    list_->setSelection(analysis_.selection());
    refreshProfileTexts();
    onPhaseChanged();
}

AnalysisTab::~AnalysisTab() = default;

void AnalysisTab::setSource(std::optional<SharedBytes> text, GcodeLineIndex index)
{
    list_->setSource(std::move(text), std::move(index));
}

void AnalysisTab::followSource(const DocumentSourceModel& source)
{
    // Text and index change through separate signals; either one passes both current values on as
    // a pair. The lambda keeps a reference to the source, and the connections end with the tab.
    const auto apply = [this, &source] { setSource(source.text(), source.lineIndex()); };
    connect(&source, &DocumentSourceModel::textChanged, this, apply);
    connect(&source, &DocumentSourceModel::lineIndexChanged, this, apply);
    apply();
}

void AnalysisTab::setReduceMotion(bool reduce) { header_->scoreRing().setReduceMotion(reduce); }

void AnalysisTab::onPhaseChanged()
{
    header_->refreshState();
    progress_->refresh();
    const auto& phase = analysis_.phase();
    const auto& report = analysis_.report();
    // Both notices depend on the report, so they disappear as soon as a new run leaves the done
    // phase.
    degradedNotice_->setVisible(report && report->isDegraded);
    budgetNotice_->setVisible(report && report->budgetStop);
    if (report && report->budgetStop)
        budgetNotice_->setText(
            AppStrings::analysisStoppedAtBudget(report->budgetStop->examinedLayers, report->budgetStop->layerCount));
    const bool done = phase.kind == AnalysisPhase::Kind::done;
    const bool failed = phase.kind == AnalysisPhase::Kind::failed;
    // The no-risk test looks at every risk, not only the shown severities.
    const bool noRisk = done && analysis_.risks().empty();
    // The list stays visible while idle and running, even when empty, so found risks have a place
    // to appear.
    list_->setVisible(!failed && !noRisk);
    // A finished list may revise the rows it kept (same risks, consolidated): redraw what shows.
    if (done)
        list_->update();
    // A run stopped before the last layer vouches only for the layers it examined.
    const bool stopped = report && report->budgetStop;
    // At most one of the two messages shows. With no risk after 1200 of 25000 layers, stopped is
    // true and the partial message names the 1200 layers.
    noRisk_->setVisible(noRisk && !stopped);
    partialNoRisk_->setVisible(noRisk && stopped);
    if (stopped)
        partialNoRisk_->setTitle(AppStrings::analysisNoRiskOnFirstLayers(report->budgetStop->examinedLayers));
    failure_->setVisible(failed);
    if (failed) {
        // Separates a job that would print nothing from a run that broke off; the description
        // carries the phase's own text in both cases.
        failure_->setTitle(analysis_.depositsNothing() ? AppStrings::analysisNothingDeposited()
                                                       : AppStrings::analysisFailed());
        failure_->setDescription(phase.failure);
    }
}

void AnalysisTab::onRisksChanged()
{
    const auto& risks = analysis_.risks();
    // A run appends each found risk to the list it emptied: keep the rows and add the new ones.
    // Anything else (the finished, reordered list) is a new list.
    const bool appended =
        risks.size() > seenRisks_ && std::equal(seenIds_.begin(), seenIds_.end(), risks.begin(),
                                                [](const Uuid& id, const Risk& risk) { return id == risk.id; });
    if (!appended) {
        resetRisks();
        // The no-risk message depends on whether the risks are empty, and they can change without
        // a phase change.
        onPhaseChanged();
        return;
    }
    for (std::size_t i = seenRisks_; i < risks.size(); ++i) {
        // The severity's numeric value is the index into counts_, so it must stay below the
        // array's size of three.
        ++counts_[static_cast<std::size_t>(risks[i].severity)];
        seenIds_.push_back(risks[i].id);
    }
    seenRisks_ = risks.size();
    header_->setCounts(counts_);
    list_->append();
}

// Rebuilds the mirror and the list from the view model. The counts cover every risk, while the
// severity filter goes to the list alone, so hiding a severity does not lower its count.
void AnalysisTab::resetRisks()
{
    const auto& risks = analysis_.risks();
    counts_ = {};
    for (const Risk& risk : risks)
        ++counts_[static_cast<std::size_t>(risk.severity)];
    seenRisks_ = risks.size();
    seenIds_.clear();
    for (const Risk& risk : risks)
        seenIds_.push_back(risk.id);
    header_->setCounts(counts_);
    list_->setMaximumOverhangAngle(analysis_.profile().maximumOverhangAngle);
    list_->reset(&risks, analysis_.shownSeverities());
}

// Runs on profileChanged, which setProfile() emits before it starts the new run, so the angle and
// the texts are already current when that run's first risks arrive.
void AnalysisTab::refreshProfileTexts()
{
    list_->setMaximumOverhangAngle(analysis_.profile().maximumOverhangAngle);
    const QString name = AnalysisTexts::profileDisplayName(analysis_.profile());
    // A job that commands no extrusion hides this notice even if its profile was guessed.
    guessedNotice_->setVisible(analysis_.profileWasGuessed() && !analysis_.commandsNoExtrusion());
    guessedNotice_->setText(AppStrings::analysisProfileGuessed(name));
    noRisk_->setDescription(AppStrings::analysisNoRiskDetail(name));
    partialNoRisk_->setDescription(AppStrings::analysisNoRiskOnFirstLayersDetail(name));
}

} // namespace stratavue
