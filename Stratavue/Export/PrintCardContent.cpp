/*
 * Turns a print job into the statistics, title, subtitle and footer of a print card. The overload
 * for an open document gathers job, durations, printer name and cost from the controller, then
 * hands them to the other overload, which makes the texts. Rows stand in the order they are
 * pushed, so the optional cost and printer follow the four fixed ones.
 */
#include "Stratavue/Export/PrintCardContent.h"

#include "Stratavue/Desktop/BundleInfo.h"
#include "Stratavue/Inspector/CostRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/PrintSummaryTexts.h"
#include "Stratavue/Model/PrinterPreset.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"

namespace stratavue {

namespace {

// Takes the first name there is: the caller's, then the preset's, then the model text. Only
// presence counts, so a given but empty name still wins.
std::optional<QString> resolvedPrinterName(const PrintJob& job, const std::optional<QString>& printerName)
{
    if (printerName) {
        return printerName;
    }
    if (const auto preset = PrinterPreset::forFile(job)) {
        return preset->nameFor(job);
    }
    if (job.printerModel) {
        return QString::fromStdString(*job.printerModel);
    }
    return std::nullopt;
}

} // namespace

PrintCard makePrintCard(const PrintJob& job, const PrintDuration& duration, const std::optional<QString>& printerName,
                        const std::optional<PrintCost>& cost, const QLocale& locale)
{
    PrintCard card;
    card.statistics = {
        {AppStrings::summaryDuration(), formattedDuration(duration)},
        {AppStrings::summaryLayers(), AppStrings::layerCount(static_cast<std::int64_t>(job.layers.size()))},
        {AppStrings::summaryFilament(), filamentSummaryText(job, locale)},
        {AppStrings::summaryDimensions(), dimensionsText(job, locale)},
    };
    // The total comes from CostRow, so card and inspector agree for the same locale: with two
    // decimals, parts of 0.004 and 0.004 show 0.00, not 0.01.
    if (cost) {
        card.statistics.push_back(
            {AppStrings::summaryCost(), AppStrings::money(CostRow::shownTotal(*cost, locale), locale)});
    }
    if (const auto name = resolvedPrinterName(job, printerName)) {
        card.statistics.push_back({AppStrings::studioPrinter(), *name});
    }
    card.title = printTitle(job.source);
    card.subtitle = slicerSummaryText(job);
    card.footer = BundleInfo::main().resolvedDisplayName();
    return card;
}

PrintCard makePrintCard(const PlayerController& controller, const QLocale& locale)
{
    const PrintJob& job = controller.playback().job();
    // The cost rests on the computed duration, while the card shows printDuration(); the two can
    // differ.
    const auto cost = PrintCost::estimate(job, controller.settings().costRates(), controller.computedDuration());
    return makePrintCard(job, controller.printDuration(), controller.printerName(), cost, locale);
}

} // namespace stratavue
