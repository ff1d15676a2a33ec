#pragma once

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

// A money amount in the locale's currency, "EUR" when the locale has none.
QString money(double amount, const QLocale& locale = QLocale());

#define STRATAVUE_APPSTRINGS_PLAIN_KEYS(X) \
    X(analysisTab) \
    X(analysisRerun) \
    X(analysisProfileLabel) \
    X(analysisRunning) \
    X(analysisFailedDetail) \
    X(analysisScoreLabel) \
    X(analysisNoRiskTitle) \
    X(analysisDegraded) \
    X(analysisFailed) \
    X(analysisExcerptUnreadable) \
    X(colorModeRisk) \
    X(stopAtRisksLabel) \
    X(stopAtRisksHelp) \
    X(menuAnalyze) \
    X(menuExportReport) \
    X(reportFooter) \
    X(reportSaveTitle) \
    X(reportExportFailed) \
    X(settingsAnalysis) \
    X(settingsGeneral) \
    X(settingsAnalyzeOnOpen) \
    X(settingsFallbackProfile) \
    X(settingsFallbackFootnote) \
    X(settingsCustomProfile) \
    X(profileCustomName) \
    X(profileOverhangAngle) \
    X(profileBridgeLength) \
    X(profileIslandArea) \
    X(profileLayerTime) \
    X(profileWallSpeed) \
    X(profileVolumetricFlow) \
    X(legendTitle) \
    X(legendMaterial) \
    X(legendHealthy) \
    X(legendFirstLayer) \
    X(legendLastLayer) \
    X(legendOuterWall) \
    X(legendInnerWall) \
    X(legendUnknown) \
    X(gcodePaneTitle) \
    X(gcodeShowAll) \
    X(gcodeHideComments) \
    X(gcodeFollowPlayback) \
    X(gcodeTextUnreadable) \
    X(sceneLayoutFailed) \
    X(layerEditMenu) \
    X(layerEditTitle) \
    X(layerEditExplanation) \
    X(layerEditLayer) \
    X(layerEditKind) \
    X(layerEditKindFilamentChange) \
    X(layerEditKindPause) \
    X(layerEditPauseCommand) \
    X(layerEditPauseCommandHint) \
    X(layerEditAdd) \
    X(layerEditTaken) \
    X(layerEditEmpty) \
    X(layerEditRemove) \
    X(layerEditSave) \
    X(layerEditFailed) \
    X(layerEditSameFile) \
    X(layerEditFileSuffix) \
    X(layerEditFilamentChange) \
    /* Layer edits: saving the copy */ \
    X(layerEditSaving) \
    X(layerEditOutOfMemory) \
    X(layerEditUnexpected) \
    X(errorBeforeFirstLayer) \
    X(menuPostMortem) \
    X(postMortemTitle) \
    X(postMortemPrompt) \
    X(postMortemHeightLabel) \
    X(postMortemSeeLayer) \
    X(postMortemAdhesion) \
    X(postMortemUnknown) \
    X(postMortemCandidates) \
    X(postMortemNote) \
    X(postMortemLog) \
    X(postMortemDepositsFailed) \
    X(menuLogSuccess) \
    X(journalWindowTitle) \
    X(journalEmptyTitle) \
    X(journalEmptyDescription) \
    X(journalColumnDate) \
    X(journalColumnFile) \
    X(journalColumnPrinter) \
    X(journalColumnOutcome) \
    X(journalColumnMass) \
    X(journalColumnDuration) \
    X(journalOutcomeSuccess) \
    X(journalOutcomeFailure) \
    X(journalDelete) \
    X(journalDeductAction) \
    X(settingsIntegrations) \
    X(settingsSpoolhaven) \
    X(settingsSpoolhavenFootnote) \
    X(liveFollowAction) \
    X(liveStop) \
    X(liveEnded) \
    X(liveKindMoonraker) \
    X(liveKindPrusaLink) \
    X(settingsLivePrinters) \
    X(settingsLivePrintersEmpty) \
    X(settingsLivePrintersFootnote) \
    X(settingsLivePrinterAdd) \
    X(settingsLivePrinterName) \
    X(settingsLivePrinterHost) \
    X(settingsLivePrinterKind) \
    X(settingsLivePrinterKey) \
    X(settingsLivePrinterKeyCleartext) \
    X(settingsLivePrinterKeySaving) \
    X(settingsLivePrinterKeyStored) \
    X(settingsLivePrinterBadHost) \
    X(settingsLivePrinterHostPrompt) \
    X(showGcodePane) \
    X(hideGcodePane) \
    X(showInspector) \
    X(hideInspector) \
    X(menuZoomIn) \
    X(menuZoomOut) \
    X(menuRecenter) \
    X(menuGcodeTextLarger) \
    X(menuGcodeTextSmaller) \
    X(menuAnalysis) \
    X(menuPlayback) \
    X(menuGoToLayer) \
    X(menuSpeed) \
    X(dockOpenFile) \
    X(menuFile) \
    X(menuWindow) \
    X(menuHelp) \
    X(menuClose) \
    X(menuSettings) \
    X(menuQuit) \
    X(menuClearRecent) \
    X(done) \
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
    X(onboardingPrevious) \
    X(onboardingNext) \
    X(onboardingSkip) \
    X(onboardingStart) \
    X(settingsOnboardingSection) \
    X(settingsReplayOnboarding) \
    X(aboutSupport) \
    X(aboutPrivacy) \
    X(helpMenuSupport) \
    X(play) \
    X(pause) \
    X(playPauseHelp) \
    X(previousLayer) \
    X(nextLayer) \
    X(timelineAccessibilityLabel) \
    X(speedAccessibilityLabel) \
    X(targetDurationSection) \
    X(goToLayerTitle) \
    X(goToLayerField) \
    X(goToLayerConfirm) \
    X(colorModeLabel) \
    X(colorModeFilament) \
    X(colorModeMovement) \
    X(filamentColorLabel) \
    X(colorModeSpeed) \
    X(colorModeLayer) \
    X(colorModeSpool) \
    X(viewpointLabel) \
    X(viewIsometric) \
    X(viewTop) \
    X(viewFront) \
    X(inspectorAccessibilityLabel) \
    X(tabStudio) \
    X(tabSummary) \
    X(tabCurrentLayer) \
    X(tabFilters) \
    X(summarySlicer) \
    X(summaryDuration) \
    X(summaryKinematicDuration) \
    X(timeBreakdownTitle) \
    X(summaryLayers) \
    X(summaryFilament) \
    X(summaryPurge) \
    X(summaryDimensions) \
    X(summarySegments) \
    X(summaryNoSlicer) \
    X(summaryNoFilament) \
    X(layerLabel) \
    X(layerHeightLabel) \
    X(layerSpeedLabel) \
    X(layerRetractionsLabel) \
    X(noLayerSelected) \
    X(noExtrusionInLayer) \
    X(studioFilament) \
    X(studioPlate) \
    X(studioPrinter) \
    X(studioPlateStyle) \
    X(studioBackdrop) \
    X(studioBackdropColor) \
    X(backdropNightBlue) \
    X(backdropSoftBlack) \
    X(backdropDeepGreen) \
    X(backdropRaspberry) \
    X(backdropEcru) \
    X(backdropPetrolBlue) \
    X(studioLighting) \
    X(studioLightingPreset) \
    X(studioShadow) \
    X(plateTexturedPEI) \
    X(plateSmoothPEI) \
    X(plateGlass) \
    X(lightingProductStudio) \
    X(lightingSoft) \
    X(lightingDramatic) \
    X(plateOverflow) \
    X(launchWelcomeWindow) \
    X(launchLastDocument) \
    X(settingsPrinter) \
    X(settingsAppearance) \
    X(settingsLaunch) \
    X(settingsPrinterFootnote) \
    X(summaryCost) \
    X(settingsCost) \
    X(settingsSpoolPrice) \
    X(settingsSpoolWeight) \
    X(settingsEnergyPrice) \
    X(settingsPrinterPower) \
    X(filtersSectionTitle) \
    X(filterPerimeters) \
    X(filterInfill) \
    X(filterSupports) \
    X(filterTravels) \
    X(filterSkirt) \
    X(filterPrimeTower) \
    X(filterPlate) \
    X(cutEnable) \
    X(cutAxis) \
    X(cutPosition) \
    X(cutInvertSide) \
    X(cutAxisX) \
    X(cutAxisY) \
    X(meshModeExplanation) \
    X(meshModeOpenGcode) \
    X(meshModeSliceIn) \
    X(sliceChooseFolderMessage) \
    X(sliceChooseFolderPrompt) \
    X(sliceOpen) \
    X(sliceDismiss) \
    X(exportTitle) \
    X(exportModeVideo) \
    X(exportModeCard) \
    X(cardSize) \
    X(cardSizeSquare) \
    X(cardSizePortrait) \
    X(cardExplanation) \
    X(exportAction) \
    X(exportPreset) \
    X(exportPresetPortrait) \
    X(exportPresetSquare) \
    X(exportPresetLandscape) \
    X(exportPresetCustom) \
    X(reportFailedUnexpected) \
    X(printerPresetCustom) \
    X(exportFormat) \
    X(exportFormatH264) \
    X(exportFormatHEVC) \
    X(exportFormatGIF) \
    X(exportResolution) \
    X(exportCameraMotion) \
    X(exportDuration) \
    X(exportRange) \
    X(exportHideTravels) \
    X(exportBurnOverlay) \
    X(exportGifNotice) \
    X(exportPreparing) \
    X(exportFinishing) \
    X(exportRevealInFinder) \
    X(cameraMotionFixed) \
    X(compareAction) \
    X(compareWindowTitle) \
    X(comparePosition) \
    X(compareDelta) \
    X(compareFilamentLength) \
    X(compareFilamentMass) \
    X(compareHeight) \
    X(compareFootprint) \
    X(compareDifferentObjects) \
    X(compareCost) \
    X(compareScore) \
    X(compareCritical) \
    X(compareWarnings) \
    X(compareAnalysisSection) \
    X(compareAnalysisRunning) \
    X(compareAnalysisFailed) \
    X(warningsTitle) \
    X(failureTitle) \
    X(openAnotherFile) \
    X(welcomeWindowTitle) \
    X(dropZoneTitle) \
    X(dropZoneFormats) \
    X(openFile) \
    X(tryExample) \
    X(exampleCube) \
    X(exampleTower) \
    X(exampleVase) \
    X(exampleCase) \
    X(recentDocuments) \
    X(noRecentDocuments) \
    X(relativeNow) \
    X(relativeYesterday) \
    X(relativeDayBeforeYesterday) \
    X(relativeTomorrow) \
    X(relativeDayAfterTomorrow) \
    X(relativeLastWeek) \
    X(relativeNextWeek) \
    X(relativeLastMonth) \
    X(relativeNextMonth) \
    X(relativeLastYear) \
    X(relativeNextYear) \
    X(loadingReading) \
    X(loadingAccessibilityLabel) \
    X(sceneNavigationHint) \
    X(sceneAccessibilityLabel) \
    X(severityInfo) \
    X(severityWarning) \
    X(severityCritical) \
    X(launchNeedsDisplay) \
    X(launchOptionOpen) \
    X(launchOptionFiles) \
    X(launchArgumentEmpty) \
    X(launchInstanceUnreachable) \
    X(commandSummarizeTitle) \
    X(commandCardTitle) \
    X(commandFileArgument) \
    X(commandHelpOption) \
    X(cardSizeTypeTitle) \
    X(cardSizeSquareChoice) \
    X(cardSizePortraitChoice) \
    X(commandOutputOption) \
    X(linkOpenFailedTitle) \
    X(linkOpenFailedText) \
    /* Player toolbar customisation */ \
    X(toolbarInspectorItem) \
    /* Analysis tab and risk report */ \
    X(reportFileNotCreated) \
    X(reportFileNotWritten) \
    X(reportSnapshotFailed) \
    /* Document window */ \
    X(menuView) \
    /* Journal */ \
    X(menuUndo) \
    X(menuRedo) \
    /* Settings */ \
    X(settingsFileSetAsideTitle)

#define STRATAVUE_APPSTRINGS_DECLARE(name) \
    inline QString name() { return text(QStringView(u"" #name)); }
STRATAVUE_APPSTRINGS_PLAIN_KEYS(STRATAVUE_APPSTRINGS_DECLARE)
#undef STRATAVUE_APPSTRINGS_DECLARE

// Texts with values. Numbers that enter a text argument are formatted by the caller,
// except the segment counts of the loading texts, grouped here by `locale`.
// "2 critiques": a count of risks of one severity, singular or plural.
QString analysisSeverityCount(std::int64_t count, Severity severity);
QString reportSubtitle(std::int64_t layerCount, const QString& profileName, const QString& date);
QString analysisProfileGuessed(const QString& profileName);
QString analysisNoRiskDetail(const QString& profileName);
QString legendSpool(std::int64_t spool);
QString gcodeLayerBadge(std::int64_t layer);
QString analysisGcodeLine(std::int64_t line);
// "riskLayerSingle" with the first layer when both are equal, else "riskLayerRange".
QString riskLayerRange(std::int64_t first, std::int64_t last);
QString timelineRisksLabel(std::int64_t count);
QString reportOverflow(std::int64_t count);
QString layerEditRow(std::int64_t layer, const QString& action);
QString layerEditPause(const QString& pauseCommand);
// Layer edits: the save panel's filter, and a copy that could not be written (its name, the
// system's reason).
QString layerEditFileFilter(const QString& patterns);
QString layerEditWriteFailed(const QString& fileName, const QString& reason);
QString journalOutcomeFailureAt(const QString& height);
QString journalStatsUsage(std::int64_t grams, const QString& hours);
QString postMortemLayer(std::int64_t layer, const QString& z);
QString postMortemCause(const QString& cause);
QString liveConnecting(const QString& printer);
QString liveFollowing(const QString& printer, std::int64_t percent);
QString livePaused(const QString& printer);
QString liveIdle(const QString& printer);
QString liveMismatch(const QString& fileName);
QString liveUnreachable(const QString& printer);
// Why following fails: the printer refuses the key, answers something else, or does not answer.
QString liveKeyRefused(const QString& printer);
QString liveUnexpectedReply(const QString& printer);
QString liveNoAnswer(const QString& printer);
QString onboardingPageOf(std::int64_t page, std::int64_t pageCount);
QString aboutWindowTitle(const QString& applicationName);
QString aboutCopyright(const QString& year);
QString aboutVersion(const QString& version, const QString& build);
QString feedrateSingle(const QString& value);
QString metres(const QString& value);
QString compareScoreValue(std::int64_t score);
QString squareMillimetres(const QString& value);
QString grams(std::int64_t grams);
QString millimetres(const QString& value);
QString layerPosition(std::int64_t layer, std::int64_t layerCount);
QString costBreakdown(const QString& filamentCost, const QString& electricityCost);
QString feedrateRange(const QString& lowest, const QString& highest);
QString durationSeconds(std::int64_t seconds);
QString exportResolutionValue(std::int64_t width, std::int64_t height);
QString exportRangeValue(std::int64_t first, std::int64_t last);
QString cameraMotionOrbit(std::int64_t degrees);
QString exportFinished(const QString& fileName);
QString exportFailed(const QString& error);
QString exportRendering(std::int64_t frame, std::int64_t frameCount);
QString exportEstimate(const QString& size, const QString& renderTime);
// The caption burnt into a timelapse frame: layer number from 1, layer count, the layer's start time.
QString overlayLayerAndTime(std::int64_t layer, std::int64_t layerCount, const QString& time);
QString spoolhavenDeduct(std::int64_t grams);
QString goToLayerRange(std::int64_t first, std::int64_t last);
QString timePosition(const QString& elapsed, const QString& total);
QString speedMultiplier(std::int64_t multiplier);
QString purgeSummary(std::int64_t grams, const QString& percent);
QString layersWithHeight(std::int64_t layerCount, const QString& height);
QString transportSpeed(const QString& value);
QString plateUseDetected(const QString& plateName);
QString cutPositionMillimeters(const QString& value);
QString sliceWaiting(const QString& slicerName);
QString sliceReady(const QString& fileName);
QString exampleEntry(const QString& name, const QString& size);
// Welcome window: the standard-error line of a failed open, and "il y a …" / "dans …" around an
// amount of time ("3 jours").
QString welcomeOpenFailed(const QString& fileName, const QString& error);
QString relativePast(const QString& amount);
QString relativeFuture(const QString& amount);
QString durationHoursMinutes(std::int64_t hours, const QString& minutes);
QString durationMinutes(std::int64_t minutes);
QString loadingSlicer(const QString& slicerName);
QString loadingSegments(std::int64_t segments, const QLocale& locale = QLocale());
QString loadingLayers(std::int64_t layer, std::int64_t segments, const QLocale& locale = QLocale());
QString layerCount(std::int64_t layerCount);
// Launch and desktop texts.
QString printFilesFilter(const QString& patterns);
QString sliceWatchFailed(const QString& folder);
QString launchArgumentMissing(const QString& path);
QString launchArgumentUnreadable(const QString& path);
QString launchArgumentNotFile(const QString& path);
// The subcommands: the application's help lines listing them, the card size option's text,
// and the lines of refused arguments and failures, each naming the subcommand or the file.
QString commandSubcommandsHelp(const QString& summarizeTitle, const QString& cardTitle, const QString& sizeOption);
QString commandSizeOption(const QString& typeTitle, const QString& squareTitle, const QString& portraitTitle);
QString commandOneFile(const QString& subcommand);
QString commandBadArguments(const QString& subcommand, const QString& reason);
QString commandSizeUnknown(const QString& size);
QString commandFileMissing(const QString& path);
QString commandFileNotRegular(const QString& path);
QString commandFileUnreadable(const QString& path);
QString commandReadFailed(const QString& path, const QString& reason);
QString commandCardFailed(const QString& path, const QString& reason);
QString commandCardNameTaken(const QString& path);
// Replay and risk measures.
QString measureDegrees(const QString& value);
QString measureSpeed(const QString& value);
QString measureFlow(const QString& value);
QString measureMinutes(std::int64_t minutes);
QString measureSeconds(std::int64_t seconds);

// Document window. The line numbers of the status are grouped by `locale`; the layer is
// shown from 1 by the caller.
QString gcodeLineStatus(std::int64_t line, std::int64_t lineCount, std::int64_t layer,
                        const QLocale& locale = QLocale());
QString documentWindowTitle(const QString& fileName, const QString& subtitle);

// Writing files: the cause of a failed write ("plus d’espace disque"), and the failures that
// name it: an export, the risk report (its file not made, or not written), the journal's save. The journal's notice of
// a damaged file names where the file was set aside; the settings' notice names the copy, or why none could be made.
QString fileWriteCause(const FileWriteError& error);
QString exportWriteFailed(const QString& cause);
QString reportCreateFailed(const QString& cause);
QString reportWriteFailed(const QString& cause);
QString journalSetAside(const QString& backupPath);
QString journalSaveFailed(const QString& cause);
QString settingsFileSetAside(const QString& copyPath);
QString settingsFileNotSetAside(const QString& cause);

// Journal: a printer's prints, failures and failure rate (a formatted percentage).
QString journalStatsPrints(std::int64_t prints, std::int64_t failures, const QString& rate);

// Texts of the enumerations the user sees.
QString title(SegmentKind kind);
// "risk" or "suggestion" and the kind's raw value with its first letter raised.
QString title(RiskKind kind);
QString suggestion(RiskKind kind);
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
