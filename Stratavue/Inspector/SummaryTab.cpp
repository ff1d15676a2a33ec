/*
 * Stacks the facts of one print in a single column, built wholly in the constructor from the
 * values passed in. The basic facts are label and text pairs with a divider between neighbours,
 * and the larger blocks are widgets of their own below them. A fact whose data is missing is left
 * out together with its divider, so the column neither doubles a line nor ends on one.
 */
#include "Stratavue/Inspector/SummaryTab.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/Divider.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Inspector/CostRow.h"
#include "Stratavue/Inspector/InspectorRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Inspector/TimeBreakdown.h"
#include "Stratavue/Inspector/WarningList.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/PrintSummaryTexts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

QString SummaryTab::durationValue(const PrintDuration& duration)
{
    // An unknown duration gets no source line; a known one gives two lines, the time above its
    // source.
    if (!duration.isKnown())
        return formattedDuration(duration);
    return formattedDuration(duration) + QLatin1Char('\n') + durationSourceText(duration.source);
}

SummaryTab::SummaryTab(const PrintJob& job, const PrintDuration& duration, const std::optional<PrintCost>& cost,
                       const std::optional<MotionKinematics::Schedule>& kinematics, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto addRow = [&](const QString& label, const QString& value) {
        layout->addWidget(new InspectorRow(label, value, this));
    };
    // The layout's spacing is 0, so the gap around a line comes from this padding: 0 adds none, 8
    // adds 8 pixels above and 8 below.
    const auto addDivider = [&](int padding = 0) {
        if (padding > 0) {
            layout->addSpacing(padding);
        }
        layout->addWidget(makeDivider(this));
        if (padding > 0) {
            layout->addSpacing(padding);
        }
    };

    addRow(AppStrings::summarySlicer(), slicerSummaryText(job));
    addDivider();
    addRow(AppStrings::summaryDuration(), durationValue(duration));
    // With any other source the row above already stands for the re-timed duration, and a second
    // one would repeat it.
    if (duration.source == PrintDuration::Source::slicer && kinematics) {
        addDivider();
        addRow(AppStrings::summaryKinematicDuration(), formattedDuration(kinematics->total));
        // The slicer's time holds the heating, probing and calibration the moves leave out: said
        // where the two stand together, so that the gap between them is not taken for an error.
        QLabel* caption = secondaryLabel(AppStrings::summaryKinematicLeavesOut(), this);
        caption->setObjectName(QStringLiteral("kinematicDurationCaption"));
        caption->setFont(textFont(TextRole::caption, caption->font()));
        caption->setWordWrap(true);
        caption->setContentsMargins(0, 0, 0, 6);
        layout->addWidget(caption);
    }
    addDivider();
    addRow(AppStrings::summaryLayers(), layersSummaryText(job));
    addDivider();
    addRow(AppStrings::summaryFilament(), filamentSummaryText(job));
    addDivider();
    // This row brings the divider after it, so the dimensions row has exactly one above it with or
    // without purge.
    if (job.purgeFilamentLength > 0.0) {
        addRow(AppStrings::summaryPurge(), purgeSummaryText(job));
        addDivider();
    }
    addRow(AppStrings::summaryDimensions(), dimensionsText(job));
    addDivider();
    addRow(AppStrings::summarySegments(), groupedInteger(static_cast<std::int64_t>(job.segmentCount())));
    // From here on each optional block puts its divider before itself, so nothing trails when it
    // is absent.
    if (cost) {
        addDivider();
        layout->addWidget(new CostRow(*cost, this));
    }
    // Shown beside a slicer's duration too; the breakdown then adds up to the re-timed total, not
    // to the slicer's.
    if (kinematics) {
        addDivider(8);
        layout->addWidget(new TimeBreakdown(*kinematics, this));
    }
    if (!job.warnings.empty()) {
        addDivider(8);
        layout->addWidget(new WarningList(job.warnings, this));
    }
}

} // namespace stratavue
