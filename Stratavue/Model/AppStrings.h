#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeAnalysis/RiskKind.h"
#include "GcodeAnalysis/Severity.h"
#include "GcodeCore/FileWriteError.h"
#include "GcodeCore/InsertionError.h"
#include "GcodeCore/LayerInsertion.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/ParseWarning.h"
#include "GcodeCore/SegmentKind.h"
#include "GcodeLive/PrinterConnection.h"
#include "GcodeRender/LightingPreset.h"
#include "GcodeRender/PlateStyle.h"
#include "Stratavue/Model/JournalEntry.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

// The user-visible texts: one compiled-in table of keys with their French text. A text
// with values holds "%lld" for an integer and "%@" for a text, filled in order in one pass
// ("%%" is a percent sign). Every function is pure and safe from any thread.
namespace stratavue::AppStrings {

// One row of the table. `arguments` names the values its function passes, in order:
// 'i' an integer, 's' a text; empty for a plain text.
struct Entry {
    QStringView key;
    QStringView french;
    std::string_view arguments;
};

// A value for a placeholder: an integer for "%lld", a text for "%@".
struct Argument {
    Argument(std::int64_t integer) : value(integer) {}
    Argument(int integer) : value(static_cast<std::int64_t>(integer)) {}
    Argument(const QString& text) : value(text) {}
    std::variant<std::int64_t, QString> value;
};

// Every row, in table order.
std::span<const Entry> table();

// The text of a key; the key itself when the table lacks it.
QString text(QStringView key);

// The text of a key with its placeholders filled from `arguments` in one pass. Values are
// inserted as they are and never read as placeholders; a placeholder whose value is missing
// or of the other kind stays as it is.
QString text(QStringView key, std::initializer_list<Argument> arguments);

// A counted text: the row "<key>One" when `count` is 0 or 1 (French takes the singular for
// both), "<key>Other" otherwise, with its placeholders filled from `arguments`.
QString plural(QStringView key, std::int64_t count, std::initializer_list<Argument> arguments);

// Fills "%lld", "%@" and "%%" of `pattern` in one pass.
QString fill(QStringView pattern, std::initializer_list<Argument> arguments);

// The currencies the cost settings offer, as ISO 4217 codes; the first is the default.
const QStringList& offeredCurrencies();
// The sign of a currency as the locale writes it when that is the locale's own currency,
// else its usual sign ("€", "$", "£"), else its code.
QString currencySymbol(const QString& currency, const QLocale& locale = QLocale());
// The currency every amount is shown in: the one chosen in the settings, which StudioSettings
// sets here when it reads or changes it (prices carry no currency of their own, and the
// locale's may not be the user's). An offered code; any thread may read it.
QString moneyCurrency();
void setMoneyCurrency(const QString& currency);
// A money amount in the given currency (by default the one chosen in the settings, whatever the
// locale's own), laid out as the locale lays money out: "0,33 €" in French, "€0.33" in American
// English.
QString money(double amount, const QLocale& locale = QLocale());
QString money(double amount, const QString& currency, const QLocale& locale = QLocale());

#define STRATAVUE_APPSTRINGS_PLAIN_KEYS(X) \
    X(stopAtRisksLabel) \
    X(profileCustomName) \
    X(legendOuterWall) \
    X(legendInnerWall) \
    X(legendUnknown) \
    X(layerEditFilamentChange) \
    /* Layer edits: saving the copy */ \
    X(errorBeforeFirstLayer) \
    X(journalWindowTitle) \
    X(journalOutcomeSuccess) \
    X(journalOutcomeFailure) \
    X(journalDelete) \
    X(liveKindMoonraker) \
    X(liveKindPrusaLink) \
    X(dockOpenFile) \
    X(menuFile) \
    X(menuWindow) \
    X(ok) \
    X(cancel) \
    X(onboardingWelcomeTitle) \
    X(onboardingWelcomeSubtitle) \
    X(onboardingReplayTitle) \
    X(onboardingReplayText) \
    X(onboardingGcodeTitle) \
    X(onboardingGcodeText) \
    X(onboardingMeshTitle) \
    X(onboardingMeshText) \
    X(onboardingAnalysisTitle) \
    X(onboardingAnalysisSubtitle) \
    X(onboardingRisksTitle) \
    X(onboardingRisksText) \
    X(onboardingTimelineTitle) \
    X(onboardingTimelineText) \
    X(onboardingReportTitle) \
    X(onboardingReportText) \
    X(onboardingVideoTitle) \
    X(onboardingVideoSubtitle) \
    X(onboardingFormatsTitle) \
    X(onboardingFormatsText) \
    X(onboardingPresetsTitle) \
    X(onboardingPresetsText) \
    X(onboardingCardTitle) \
    X(onboardingCardText) \
    X(onboardingLocalRenderTitle) \
    X(onboardingLocalRenderText) \
    X(onboardingPrivacyTitle) \
    X(onboardingPrivacySubtitle) \
    X(onboardingNoTrackingTitle) \
    X(onboardingNoTrackingText) \
    X(onboardingReadOnlyTitle) \
    X(onboardingReadOnlyText) \
    X(onboardingNetworkTitle) \
    X(onboardingNetworkText) \
    X(onboardingLocalDataTitle) \
    X(onboardingLocalDataText) \
    X(onboardingAfterTitle) \
    X(onboardingAfterSubtitle) \
    X(onboardingJournalTitle) \
    X(onboardingJournalText) \
    X(onboardingPostMortemTitle) \
    X(onboardingPostMortemText) \
    X(onboardingCompareTitle) \
    X(onboardingCompareText) \
    X(onboardingReplayWelcomeTitle) \
    X(onboardingReplayWelcomeText) \
    X(aboutPrivacy) \
    X(play) \
    X(pause) \
    X(previousLayer) \
    X(nextLayer) \
    X(targetDurationSection) \
    X(colorModeLabel) \
    X(filamentColorLabel) \
    X(summaryDuration) \
    X(durationComputing) \
    X(durationUnavailable) \
    X(durationUnderAMinute) \
    X(durationFromSlicer) \
    X(durationFromStratavue) \
    X(summaryLayers) \
    X(summaryPurge) \
    X(summarySegments) \
    X(summaryNoSlicer) \
    X(summaryNoFilament) \
    X(summaryNoDimensions) \
    X(layerRetractionsLabel) \
    X(studioPrinter) \
    X(studioPlateStyle) \
    X(studioLightingPreset) \
    X(plateTexturedPEI) \
    X(plateSmoothPEI) \
    X(plateGlass) \
    X(lightingProductStudio) \
    X(lightingSoft) \
    X(lightingDramatic) \
    X(launchWelcomeWindow) \
    X(launchLastDocument) \
    X(filterInfill) \
    X(filterSupports) \
    X(filterTravels) \
    X(filterSkirt) \
    X(filterPrimeTower) \
    X(exportAction) \
    X(printerPresetCustom) \
    X(failureTitle) \
    X(welcomeWindowTitle) \
    X(openFile) \
    X(recentDocuments) \
    X(severityInfo) \
    X(severityWarning) \
    X(severityCritical)

// Declares the function of a plain text: its key as a name (each area lists its own).
#define STRATAVUE_APPSTRINGS_DECLARE(name) \
    inline QString name() { return text(QStringView(u"" #name)); }
STRATAVUE_APPSTRINGS_PLAIN_KEYS(STRATAVUE_APPSTRINGS_DECLARE)

QString layerEditPause(const QString& pauseCommand);
QString aboutWindowTitle(const QString& applicationName);
QString feedrateSingle(const QString& value);
QString squareMillimetres(const QString& value);
QString grams(std::int64_t grams);
QString millimetres(const QString& value);
QString layerPosition(std::int64_t layer, std::int64_t layerCount);
QString durationSeconds(std::int64_t seconds);
QString speedMultiplier(std::int64_t multiplier);
QString durationHoursMinutes(std::int64_t hours, const QString& minutes);
QString durationMinutes(std::int64_t minutes);
QString layerCount(std::int64_t layerCount);
QString layersWithHeight(std::int64_t layerCount, const QString& height);
QString purgeSummary(std::int64_t grams, const QString& percent);
// "x × y × z mm" of formatted lengths; "2,3 m · 7 g PLA" and the same without the material.
QString dimensions(const QString& x, const QString& y, const QString& z);
QString filamentSummary(const QString& metres, std::int64_t grams, const QString& material);
QString filamentSummaryWithoutMaterial(const QString& metres, std::int64_t grams);
// The hover text of a layer: its number, the layer count and its height.
QString hoverLayer(std::int64_t layer, std::int64_t layerCount, const QString& z);
// A file that could not be read: its name and the reason.
QString fileReadFailure(const QString& fileName, const QString& reason);
// Launch and desktop texts.
QString printFilesFilter(const QString& patterns);

// Writing files: the cause of a failed write ("plus d’espace disque"), and the failures that
// name it: an export, the risk report (its file not made, or not written), the journal's save. The journal's notice of
// a damaged file names where the file was set aside; the settings' notice names the copy, or why none could be made.
QString fileWriteCause(const FileWriteError& error);

// Texts of the enumerations the user sees.
QString title(SegmentKind kind);
// "risk" or "suggestion" and the kind's raw value with its first letter raised.
QString title(RiskKind kind);
QString suggestion(RiskKind kind);
// The suggestion for a finding: its kind's, or what its circumstance calls for.
QString suggestion(const Risk& risk);
QString title(Severity severity);
// A pause: "layerEditPause" with the dialect's G-code line; a filament change:
// "layerEditFilamentChange".
QString title(const LayerInsertion::Action& action);
QString message(const ParseWarning& warning);
QString message(const ParseError& error);
// Why a layer edit cannot be written, layers counted from 1.
QString message(const InsertionError& error);
QString title(PlateStyle style);
QString title(LightingPreset lighting);
QString title(StudioSettings::LaunchBehaviour behaviour);
QString title(PrinterConnection::Kind kind);
QString title(JournalEntry::Outcome outcome);

} // namespace stratavue::AppStrings
