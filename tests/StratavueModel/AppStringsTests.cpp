/*
 * Checks the French texts that the application shows, both as they stand in the key table and as
 * the AppStrings functions fill them with values. Some tests walk the table and check each entry's
 * key, placeholders and typography; others call the functions and compare whole sentences; others
 * turn typed values such as parse warnings, risks and file write errors into text. Much of this
 * rests on one behaviour of the lookup: a key that is not in the table comes back as its own text,
 * so a missing entry shows as a text equal to its key. The chosen currency is shared state that
 * one test changes and puts back.
 */
#include "Stratavue/About/AboutStrings.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Comparison/ComparisonStrings.h"
#include "Stratavue/Desktop/DesktopStrings.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Export/ExportStrings.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/LayerEdit/LayerEditStrings.h"
#include "Stratavue/Live/LiveStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/PostMortem/PostMortemStrings.h"
#include "Stratavue/Scene/SceneStrings.h"
#include "Stratavue/Settings/SettingsStrings.h"
#include "Stratavue/Slicing/SlicingStrings.h"
#include "Stratavue/Timeline/TimelineStrings.h"
#include "Stratavue/Welcome/WelcomeStrings.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace stratavue {
namespace {

namespace S = AppStrings;

QString q(const char* text) { return QString::fromUtf8(text); }

// The placeholders of a text in order: 'i' for "%lld", 's' for "%@"; '?' for a percent
// sign that is neither of them nor "%%".
std::string placeholders(QStringView text)
{
    // Grows by one letter for each placeholder, left to right, so it can be compared directly with
    // the signature string stored in a table entry: "Couche %lld · Z %@ mm" gives "is".
    std::string found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            continue;
        }
        // The view starts at the percent sign itself. Since i is below the size, it is never
        // empty, and startsWith copes with a text that ends before the pattern does.
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(u"%%")) {
            // Steps over the second percent sign, which would otherwise be read as the start of a
            // placeholder: in "%%@" it would be taken for "%@" and add an 's' that no argument
            // matches.
            ++i;
        } else if (rest.startsWith(u"%lld")) {
            found += 'i';
            // "%lld" is four characters long. Three are skipped here and the loop's own increment
            // passes the fourth, so scanning resumes right after the final 'd'. The two-character
            // "%@" below needs a single extra step for the same reason.
            i += 3;
        } else if (rest.startsWith(u"%@")) {
            found += 's';
            ++i;
        } else {
            // Nothing is skipped after a lone percent sign, so the character that follows is still
            // examined. "50% de %@" gives "?s", which differs from the signature "s" and so makes
            // a stray percent sign visible to the table test.
            found += '?';
        }
    }
    return found;
}

// Walks the table once and checks each entry on its own. The checks are EXPECT rather than ASSERT,
// so one bad entry does not hide the problems of those after it.
TEST(AppStrings, EveryKeyHasATextWhosePlaceholdersMatchItsArguments)
{
    // Holds views of the keys, not copies. They stay valid only as long as the characters behind
    // the table's keys do, so the set must not outlive that storage.
    QSet<QStringView> seen;
    // A key starts with a lowercase ASCII letter and goes on with letters and digits only. Spaces,
    // dots, underscores and percent signs are refused, which also means that a key can never
    // contain a placeholder.
    const QRegularExpression keyForm(q("^[a-z][A-Za-z0-9]*$"));
    for (const auto& entry : S::table()) {
        // Adds the key to the message of a check that fails in this pass of the loop. Without it,
        // a failure would not say which entry it came from.
        SCOPED_TRACE(entry.key.toString().toStdString());
        EXPECT_TRUE(keyForm.match(entry.key).hasMatch());
        // Has to come before the insertion below; the other way round, each key would find itself
        // in the set and be reported as a duplicate.
        EXPECT_FALSE(seen.contains(entry.key)) << "key listed twice";
        seen.insert(entry.key);
        EXPECT_FALSE(entry.french.trimmed().isEmpty());
        // The lookup answers an unknown key with the key itself, so a text identical to its key
        // could not be told from a missing entry. Other tests use that same difference to prove
        // that a text exists.
        EXPECT_NE(entry.french, entry.key);
        // Compares kind, number and order at once. An entry whose text is "%@ : %lld" needs the
        // arguments "si"; "is", "s" or an empty string would fail, and an entry without
        // placeholders needs empty arguments.
        EXPECT_EQ(placeholders(entry.french), std::string(entry.arguments));
        // Looking a key up without values must return the stored text unchanged, with its
        // placeholders still in place.
        EXPECT_EQ(S::text(entry.key), entry.french.toString());
    }
}

// Runs the same two checks on each name in the lists of plain keys, by way of a macro that the
// lists expand once per name. A listed name without a matching function in AppStrings stops the
// build rather than failing at run time.
TEST(AppStrings, PlainKeysHaveTheirOwnFunction)
{
// The name is used in two ways: as the function to call and, through #name, as the key to look up.
// The empty u"" in front turns the joined literal into UTF-16, as the lookup expects. The second
// check is needed because a key absent from the table comes back unchanged, so the function and
// the lookup could agree on "someKey" and pass the first check. The semicolons belong to the
// macro, since the lists add none here.
#define STRATAVUE_CHECK_PLAIN(name) \
    EXPECT_EQ(S::name(), S::text(u"" #name)) << #name; \
    EXPECT_NE(S::name(), QStringLiteral(#name)) << #name " has no text";
    // Each list is named by hand, so a new header with its own list of plain strings is checked
    // only once its macro is added here, along with its include. The checking macro must stay
    // defined until the last list has been expanded.
    STRATAVUE_APPSTRINGS_PLAIN_KEYS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_ABOUT_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_ANALYSIS_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_APP_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_COMPARISON_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_DESKTOP_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_DOCUMENTS_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_EXPORT_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_INSPECTOR_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_JOURNAL_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_LAYER_EDIT_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_LIVE_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_POST_MORTEM_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_SCENE_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_SETTINGS_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_SLICING_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_TIMELINE_STRINGS(STRATAVUE_CHECK_PLAIN)
    STRATAVUE_WELCOME_STRINGS(STRATAVUE_CHECK_PLAIN)
#undef STRATAVUE_CHECK_PLAIN
}

// Calls the functions that take values and compares each result with a full sentence, then uses
// the keys of those cases to find table entries with arguments that nothing here checks. A new
// text with a placeholder therefore needs a case in this test, or a place in one of the two sets
// of exceptions.
TEST(AppStrings, FunctionsFillTheirPlaceholders)
{
    struct Case {
        // The table key that the call is meant to reach. It is never passed to the call: it labels
        // failures and marks that key as covered, so it must be spelled exactly as in the table or
        // the real key will be reported as unchecked.
        const char* key;
        // The call is delayed until the loop runs it, inside the trace that names its key, so a
        // failure is reported against the right case.
        std::function<QString()> call;
        const char* expected;
    };
    // Several lambdas below capture this by reference, so it has to be declared before the cases
    // and stay alive until the loop has run them.
    const QString name = q("Atelier");
    // Where a count has two wordings, both keys get a case: analysisSeverityCount(5,
    // Severity::warning) gives "5 avertissements" and a count of 0 gives "0 avertissement". Equal
    // bounds also switch key, so riskLayerRange(3, 9) gives "Couches 3 à 9" and riskLayerRange(5,
    // 5) gives "Couche 5". Plain integers come out without digit grouping, as in "1000 couches sur
    // 25000"; grouping appears only where a locale is passed, as in gcodeLineStatus, or where the
    // value is already formatted text.
    const std::vector<Case> cases{
        {"severityCountCriticalOther", [] { return S::analysisSeverityCount(3, Severity::critical); }, "3 critiques"},
        {"severityCountCriticalOne", [] { return S::analysisSeverityCount(1, Severity::critical); }, "1 critique"},
        {"severityCountWarningOther", [] { return S::analysisSeverityCount(5, Severity::warning); },
         "5 avertissements"},
        {"severityCountWarningOne", [] { return S::analysisSeverityCount(0, Severity::warning); }, "0 avertissement"},
        {"severityCountInfoOther", [] { return S::analysisSeverityCount(9, Severity::info); }, "9 infos"},
        {"severityCountInfoOne", [] { return S::analysisSeverityCount(1, Severity::info); }, "1 info"},
        {"reportSubtitleOther", [] { return S::reportSubtitle(150, q("PLA"), q("17 déc. 2026")); },
         "150 couches · profil PLA · 17 déc. 2026"},
        {"reportSubtitleOne", [] { return S::reportSubtitle(1, q("PLA"), q("17 déc. 2026")); },
         "1 couche · profil PLA · 17 déc. 2026"},
        {"timelineRisksLabelOne", [] { return S::timelineRisksLabel(1); }, "1 risque signalé"},
        {"reportOverflowOne", [] { return S::reportOverflow(1); }, "et 1 autre"},
        {"reportSaved", [] { return S::reportSaved(q("part.pdf")); },
         "Le rapport «\u00a0part.pdf\u00a0» est enregistré."},
        {"analysisStoppedAtBudgetOne", [] { return S::analysisStoppedAtBudget(1, 25000); },
         "Modèle trop complexe\u00a0: analyse arrêtée après 1 couche sur 25000, les couches suivantes ne sont pas "
         "vérifiées."},
        {"analysisStoppedAtBudgetOther", [] { return S::analysisStoppedAtBudget(1000, 25000); },
         "Modèle trop complexe\u00a0: analyse arrêtée après 1000 couches sur 25000, les couches suivantes ne sont "
         "pas vérifiées."},
        {"analysisProfileGuessed", [&] { return S::analysisProfileGuessed(q("PLA")); },
         "Ce filament n’a pas de profil\u00a0: les seuils du profil PLA sont appliqués."},
        {"analysisNoRiskDetail", [] { return S::analysisNoRiskDetail(q("PETG")); },
         "Rien à signaler avec le profil PETG."},
        {"analysisNoRiskOnFirstLayersOne", [] { return S::analysisNoRiskOnFirstLayers(1); },
         "Aucun risque détecté sur la première couche"},
        {"analysisNoRiskOnFirstLayersOther", [] { return S::analysisNoRiskOnFirstLayers(1000); },
         "Aucun risque détecté sur les 1000 premières couches"},
        {"analysisNoRiskOnFirstLayersDetail", [] { return S::analysisNoRiskOnFirstLayersDetail(q("PLA")); },
         "Analyse partielle avec le profil PLA."},
        {"legendSpool", [] { return S::legendSpool(2); }, "Bobine 2"},
        {"gcodeLayerBadge", [] { return S::gcodeLayerBadge(14); }, "couche 14"},
        {"analysisGcodeLine", [] { return S::analysisGcodeLine(1234); }, "Ligne 1234 du G-code"},
        {"riskLayerRange", [] { return S::riskLayerRange(3, 9); }, "Couches 3 à 9"},
        {"riskLayerSingle", [] { return S::riskLayerRange(5, 5); }, "Couche 5"},
        {"timelineRisksLabelOther", [] { return S::timelineRisksLabel(7); }, "7 risques signalés"},
        {"reportOverflowOther", [] { return S::reportOverflow(4); }, "et 4 autres"},
        {"layerEditRow", [] { return S::layerEditRow(12, q("pause (M0)")); }, "Avant la couche 12\u00a0: pause (M0)"},
        {"layerEditPause", [] { return S::layerEditPause(q("M601")); }, "pause (M601)"},
        {"layerEditFileFilter", [] { return S::layerEditFileFilter(q("*.gcode")); }, "Fichiers G-code (*.gcode)"},
        {"layerEditWriteFailed", [] { return S::layerEditWriteFailed(q("copie.gcode"), q("Permission denied")); },
         "Impossible d’écrire «\u00a0copie.gcode\u00a0»\u00a0: Permission denied"},
        {"journalOutcomeFailureAt", [] { return S::journalOutcomeFailureAt(q("3,2")); }, "Échec à 3,2 mm"},
        {"journalStatsUsage", [] { return S::journalStatsUsage(250, q("12 h 30")); }, "250 g · 12 h 30"},
        // French counts 0 and 1 in the singular, each count on its own.
        {"journalStatsPrintCountOne", [] { return S::journalStatsPrints(1, 1, q("100 %")); },
         "1 impression · 1 échec (100 %)"},
        {"journalStatsFailureCountOne", [] { return S::journalStatsPrints(2, 0, q("0 %")); },
         "2 impressions · 0 échec (0 %)"},
        {"journalStatsPrintCountOther", [] { return S::journalStatsPrints(1000, 1, q("0 %")); },
         "1000 impressions · 1 échec (0 %)"},
        {"journalStatsFailureCountOther", [] { return S::journalStatsPrints(3, 2, q("67 %")); },
         "3 impressions · 2 échecs (67 %)"},
        {"postMortemLayer", [] { return S::postMortemLayer(16, q("3,2")); }, "Couche 16 · Z 3,2 mm"},
        {"postMortemCause", [] { return S::postMortemCause(q("Surplomb")); }, "Cause probable\u00a0: Surplomb"},
        {"liveConnecting", [&] { return S::liveConnecting(name); }, "Connexion à Atelier…"},
        {"liveFollowing", [&] { return S::liveFollowing(name, 42); }, "En direct — Atelier · 42 %"},
        {"livePaused", [&] { return S::livePaused(name); }, "Atelier est en pause."},
        {"liveIdle", [&] { return S::liveIdle(name); }, "Atelier n’imprime rien."},
        {"liveMismatch", [] { return S::liveMismatch(q("cube.gcode")); },
         "L’imprimante imprime «\u00a0cube.gcode\u00a0», pas ce fichier."},
        {"liveUnreachable", [&] { return S::liveUnreachable(name); }, "Atelier est injoignable."},
        {"liveKeyRefused", [&] { return S::liveKeyRefused(name); },
         "Atelier refuse l’accès\u00a0: vérifiez la clé d’API."},
        {"liveKeyUnavailable", [&] { return S::liveKeyUnavailable(name); },
         "Atelier refuse l’accès\u00a0: la clé d’API n’a pas pu être lue dans le trousseau. Saisissez-la dans les "
         "réglages, page «\u00a0Imprimantes en réseau\u00a0»\u00a0: elle sera gardée en mémoire pour cette session."},
        {"liveUnexpectedReply", [&] { return S::liveUnexpectedReply(name); },
         "Atelier a répondu, mais pas par un état d’impression lisible."},
        {"liveNoAnswer", [&] { return S::liveNoAnswer(name); }, "Atelier ne répond pas à temps."},
        {"liveFirmwareDisconnected", [&] { return S::liveFirmwareDisconnected(name); },
         "Atelier répond, mais Klipper n’est pas connecté à Moonraker."},
        {"liveFirmwareStopped", [&] { return S::liveFirmwareStopped(name); }, "Klipper est arrêté sur Atelier."},
        {"liveFirmwareStarting", [&] { return S::liveFirmwareStarting(name); },
         "Klipper démarre sur Atelier et se connecte à son microcontrôleur…"},
        {"liveFirmwareStoppedBecause", [&] { return S::liveFirmwareStoppedBecause(name, q("Emergency stop")); },
         "Klipper est arrêté sur Atelier\u00a0: Emergency stop"},
        {"livePrintFailed", [&] { return S::livePrintFailed(name); },
         "L’impression sur Atelier s’est arrêtée sur une erreur."},
        {"livePrintFailedBecause", [&] { return S::livePrintFailedBecause(name, q("MCU shutdown")); },
         "L’impression sur Atelier s’est arrêtée sur une erreur\u00a0: MCU shutdown"},
        {"livePrintCancelled", [&] { return S::livePrintCancelled(name); }, "L’impression sur Atelier a été annulée."},
        {"onboardingPageOf", [] { return S::onboardingPageOf(2, 5); }, "Page 2 sur 5"},
        {"aboutWindowTitle", [] { return S::aboutWindowTitle(q("Stratavue")); }, "À propos de Stratavue"},
        {"aboutCopyright", [] { return S::aboutCopyright(q("2026")); }, "© 2026 Orvalent. Tous droits réservés."},
        {"aboutVersion", [] { return S::aboutVersion(q("1.2"), q("34")); }, "Version 1.2 (build 34)"},
        {"feedrateSingle", [] { return S::feedrateSingle(q("3 000")); }, "3 000 mm/s"},
        {"metres", [] { return S::metres(q("12,0")); }, "12,0 m"},
        {"compareScoreValue", [] { return S::compareScoreValue(87); }, "87/100"},
        {"compareAnalysisNotice", [] { return S::compareAnalysisNotice(q("a.gcode"), q("arrêtée")); },
         "a.gcode\u00a0: arrêtée"},
        {"overlayLayer", [] { return S::overlayLayer(12, 150); }, "Couche 12/150"},
        {"squareMillimetres", [] { return S::squareMillimetres(q("1 200")); }, "1 200 mm²"},
        {"grams", [] { return S::grams(37); }, "37 g"},
        {"millimetres", [] { return S::millimetres(q("0,2")); }, "0,2 mm"},
        {"layerPosition", [] { return S::layerPosition(3, 120); }, "Couche 3 / 120"},
        {"costBreakdown", [] { return S::costBreakdown(q("1,20 €"), q("0,05 €")); },
         "1,20 € de filament · 0,05 € d’électricité"},
        {"feedrateRange", [] { return S::feedrateRange(q("600"), q("9 000")); }, "600 → 9 000 mm/s"},
        {"durationSeconds", [] { return S::durationSeconds(45); }, "45 s"},
        {"exportResolutionValue", [] { return S::exportResolutionValue(1080, 1920); }, "1080 × 1920"},
        {"exportRangeValue", [] { return S::exportRangeValue(1, 250); }, "1 → 250"},
        {"cameraMotionOrbit", [] { return S::cameraMotionOrbit(90); }, "Orbite 90°"},
        {"exportFinished", [] { return S::exportFinished(q("cube.mp4")); }, "cube.mp4 est prêt."},
        {"exportFailed", [] { return S::exportFailed(q("noFrames")); }, "L’export a échoué (noFrames)."},
        {"exportRendering", [] { return S::exportRendering(12, 300); }, "Image 12 / 300"},
        {"exportRenderingTimeLeft", [] { return S::exportRenderingTimeLeft(12, 300, q("4 min")); },
         "Image 12 / 300 · reste environ 4 min"},
        {"exportEstimate", [] { return S::exportEstimate(q("12 Mo"), q("40 s")); }, "≈ 12 Mo · rendu 40 s"},
        {"overlayLayerAndTime", [] { return S::overlayLayerAndTime(12, 150, q("1 h 05")); }, "Couche 12/150 · 1 h 05"},
        {"spoolhavenDeduct", [] { return S::spoolhavenDeduct(37); }, "Déduire 37 g d’une bobine dans Spoolhaven"},
        {"goToLayerRange", [] { return S::goToLayerRange(1, 250); }, "De 1 à 250"},
        {"timePosition", [] { return S::timePosition(q("12 min"), q("1 h 05")); }, "12 min / 1 h 05"},
        {"speedMultiplier", [] { return S::speedMultiplier(8); }, "×8"},
        {"purgeSummary", [] { return S::purgeSummary(4, q("12")); }, "4 g · 12 %"},
        {"layersWithHeight", [] { return S::layersWithHeight(120, q("0,2")); }, "120 × 0,2 mm"},
        {"transportSpeed", [] { return S::transportSpeed(q("150")); }, "150 mm/s"},
        {"plateUseDetected", [] { return S::plateUseDetected(q("Bambu Lab A1")); }, "Utiliser Bambu Lab A1"},
        {"cutPositionMillimeters", [] { return S::cutPositionMillimeters(q("12,5")); }, "12,5 mm"},
        {"dimensions", [] { return S::dimensions(q("20"), q("20"), q("12,5")); }, "20 × 20 × 12,5 mm"},
        {"filamentSummary", [] { return S::filamentSummary(q("2,3"), 7, q("PLA")); }, "2,3 m · 7 g PLA"},
        {"filamentSummaryWithoutMaterial", [] { return S::filamentSummaryWithoutMaterial(q("2,3"), 7); },
         "2,3 m · 7 g"},
        {"durationWithShare", [] { return S::durationWithShare(q("12 min"), q("40")); }, "12 min · 40 %"},
        {"hoverLayer", [] { return S::hoverLayer(3, 120, q("0,6")); }, "Couche 3/120 · Z 0,6 mm"},
        {"fileReadFailure", [] { return S::fileReadFailure(q("cube.gcode"), q("introuvable")); },
         "cube.gcode (introuvable)"},
        {"errorUnreadable", [] { return S::errorUnreadable(q("cube.gcode")); }, "Fichier illisible\u00a0: cube.gcode"},
        {"welcomeFileGone", [] { return S::welcomeFileGone(q("cube.gcode")); },
         "«\u00a0cube.gcode\u00a0» n’est plus à cet endroit\u00a0: il a été déplacé, renommé ou supprimé."},
        {"journalOutcomeWithNote", [] { return S::journalOutcomeWithNote(q("Réussie"), q("bon")); }, "Réussie — bon"},
        {"sliceWaiting", [] { return S::sliceWaiting(q("PrusaSlicer")); },
         "Tranchage dans PrusaSlicer… le G-code exporté sera proposé ici."},
        {"sliceReady", [] { return S::sliceReady(q("cube.gcode")); }, "«\u00a0cube.gcode\u00a0» est prêt."},
        {"exampleEntry", [] { return S::exampleEntry(q("Cube"), q("2 Mo")); }, "Cube — 2 Mo"},
        {"welcomeOpenFailed", [] { return S::welcomeOpenFailed(q("a.gcode"), q("fileReadNoSuchFile: /a.gcode")); },
         "ouverture impossible (a.gcode)\u00a0: fileReadNoSuchFile: /a.gcode"},
        {"relativePast", [] { return S::relativePast(q("3 jours")); }, "il y a 3 jours"},
        {"relativeFuture", [] { return S::relativeFuture(q("2 heures")); }, "dans 2 heures"},
        {"durationHoursMinutes", [] { return S::durationHoursMinutes(2, q("05")); }, "2 h 05"},
        {"durationMinutes", [] { return S::durationMinutes(12); }, "12 min"},
        {"loadingSlicer", [] { return S::loadingSlicer(q("OrcaSlicer")); }, "Fichier OrcaSlicer"},
        {"loadingSegments", [] { return S::loadingSegments(980, QLocale(QLocale::French)); }, "Analyse… 980 segments"},
        {"loadingLayers", [] { return S::loadingLayers(7, 980, QLocale(QLocale::French)); }, "Couche 7 · 980 segments"},
        {"layerCountOther", [] { return S::layerCount(120); }, "120 couches"},
        {"layerCountOne", [] { return S::layerCount(1); }, "1 couche"},
        {"launchArgumentMissing", [] { return S::launchArgumentMissing(q("/a b.gcode")); },
         "stratavue\u00a0: fichier introuvable, ignoré\u00a0: /a b.gcode"},
        {"launchArgumentUnreadable", [] { return S::launchArgumentUnreadable(q("/a.gcode")); },
         "stratavue\u00a0: fichier illisible, ignoré\u00a0: /a.gcode"},
        {"launchArgumentNotFile", [] { return S::launchArgumentNotFile(q("/prints")); },
         "stratavue\u00a0: ce n’est pas un fichier, ignoré\u00a0: /prints"},
        {"sliceWatchFailed", [] { return S::sliceWatchFailed(q("/home/a/exports")); },
         "Impossible de surveiller le dossier «\u00a0/home/a/exports\u00a0»\u00a0: ouvrez le G-code exporté "
         "vous-même."},
        {"fileDialogFilter", [] { return S::fileDialogFilter(q("Animation GIF"), q("*.gif")); },
         "Animation GIF (*.gif)"},
        {"printFilesFilter", [] { return S::printFilesFilter(q("*.gcode *.stl")); },
         "Fichiers d’impression (*.gcode *.stl)"},
        {"commandSubcommandsHelp", [] { return S::commandSubcommandsHelp(q("Résumer"), q("Carte"), q("Format")); },
         "Sous-commandes, sans fenêtre ni écran\u00a0:\n  summarize FICHIER\u00a0: Résumer\n"
         "  card FICHIER [--size square|portrait] [--output SORTIE.png]\u00a0: Carte\n    --size\u00a0: Format\n"
         "L’aide d’une sous-commande\u00a0: stratavue SOUS-COMMANDE --help"},
        {"commandSizeOption", [] { return S::commandSizeOption(q("Format"), q("Carrée"), q("Verticale")); },
         "Format\u00a0: square (Carrée) ou portrait (Verticale)\u202f; square par défaut."},
        {"commandOneFile", [] { return S::commandOneFile(q("card")); },
         "stratavue card\u00a0: indiquez un seul fichier (stratavue card --help)."},
        {"commandBadArguments", [] { return S::commandBadArguments(q("card"), q("Option inconnue")); },
         "stratavue card\u00a0: Option inconnue"},
        {"commandSizeUnknown", [] { return S::commandSizeUnknown(q("big")); },
         "stratavue card\u00a0: format de carte inconnu\u00a0: big (square ou portrait)."},
        {"commandFileMissing", [] { return S::commandFileMissing(q("a.gcode")); },
         "stratavue\u00a0: fichier introuvable\u00a0: a.gcode"},
        {"commandFileNotRegular", [] { return S::commandFileNotRegular(q("prints")); },
         "stratavue\u00a0: ce n’est pas un fichier ordinaire\u00a0: prints"},
        {"commandFileUnreadable", [] { return S::commandFileUnreadable(q("a.gcode")); },
         "stratavue\u00a0: fichier illisible\u00a0: a.gcode"},
        {"commandReadFailed", [] { return S::commandReadFailed(q("a.gcode"), q("bad_alloc")); },
         "stratavue\u00a0: lecture impossible de a.gcode (bad_alloc)"},
        {"commandCardFailed", [] { return S::commandCardFailed(q("a.gcode"), q("Permission denied")); },
         "stratavue\u00a0: la carte de partage de a.gcode n’a pas pu être créée (Permission denied)"},
        {"commandDrawingInterrupted", [] { return S::commandDrawingInterrupted(6); },
         "le dessin s’est interrompu (signal 6)"},
        {"commandTookTooLong", [] { return S::commandTookTooLong(90); }, "délai de 90\u00a0s dépassé"},
        {"commandCardNameTaken", [] { return S::commandCardNameTaken(q("/tmp/a.png")); },
         "stratavue\u00a0: /tmp/a.png existe déjà et n’est pas à vous\u202f; choisissez un autre fichier avec "
         "--output."},
        {"measureDegrees", [] { return S::measureDegrees(q("48")); }, "48°"},
        {"measureAtLeast", [] { return S::measureAtLeast(q("66°")); }, "66° ou plus"},
        {"riskGroupCountOne", [] { return S::riskGroupCount(1); }, "1 constat de ce type"},
        {"riskGroupCountOther", [] { return S::riskGroupCount(21); }, "21 constats de ce type"},
        {"measureSpeed", [] { return S::measureSpeed(q("1 234")); }, "1 234 mm/s"},
        {"measureFlow", [] { return S::measureFlow(q("15,3")); }, "15,3 mm³/s"},
        {"measureMinutes", [] { return S::measureMinutes(2); }, "2 min"},
        {"measureSeconds", [] { return S::measureSeconds(15); }, "15 s"},
        {"gcodeLineStatus", [] { return S::gcodeLineStatus(12345, 240000, 42, QLocale(QLocale::English)); },
         "ligne 12,345 / 240,000 · couche 42"},
        {"documentWindowTitle", [] { return S::documentWindowTitle(q("cube.gcode"), q("120 couches")); },
         "cube.gcode — 120 couches"},
        {"fileWriteOther", [] { return S::fileWriteCause(FileWriteError(FileWriteError::Code::other, 18, "/a")); },
         "erreur système 18"},
        {"exportWriteFailed", [] { return S::exportWriteFailed(q("plus d’espace disque")); },
         "L’export n’a pas pu être écrit\u00a0: plus d’espace disque."},
        {"reportCreateFailed", [] { return S::reportCreateFailed(q("dossier introuvable")); },
         "Le fichier PDF n’a pas pu être créé à cet emplacement\u00a0: dossier introuvable."},
        {"reportWriteFailed", [] { return S::reportWriteFailed(q("dossier en lecture seule")); },
         "Le fichier PDF n’a pas pu être écrit\u00a0: dossier en lecture seule."},
        {"journalSetAside", [] { return S::journalSetAside(q("/d/journal.json.bak.1")); },
         "Le journal contenait des entrées illisibles\u00a0: le fichier d’origine a été mis de côté dans "
         "«\u00a0/d/journal.json.bak.1\u00a0». Les entrées lisibles sont conservées."},
        {"journalTooLong", [] { return S::journalTooLong(q("100\u202f000"), q("/d/journal.json.bak")); },
         "Le journal était trop long pour être lu en entier\u00a0: seules ses premières entrées (100\u202f000 au plus) "
         "ont "
         "été chargées. Le fichier d’origine a été mis de côté dans «\u00a0/d/journal.json.bak\u00a0»."},
        {"journalSaveFailed", [] { return S::journalSaveFailed(q("plus d’espace disque")); },
         "Le journal n’a pas pu être enregistré (plus d’espace disque). Les entrées restent en mémoire\u00a0; un "
         "nouvel essai aura lieu à la prochaine modification."},
        {"journalLockUnavailable",
         [] { return S::journalLockUnavailable(q("/d/journal.json.lock"), q("un dossier porte déjà ce nom")); },
         "Le verrou du journal «\u00a0/d/journal.json.lock\u00a0» ne peut pas être pris (un dossier porte déjà ce "
         "nom)\u00a0: les impressions consignées ou supprimées ici ne seront pas enregistrées."},
        {"settingsFileSetAside", [] { return S::settingsFileSetAside(q("/c/Stratavue.conf.bak")); },
         "Le fichier de réglages n’a pas pu être lu entièrement. Une copie en a été mise de côté dans "
         "«\u00a0/c/Stratavue.conf.bak\u00a0»\u00a0; les réglages illisibles reprennent leur valeur par défaut."},
        {"settingsFileNotSetAside", [] { return S::settingsFileNotSetAside(q("plus d’espace disque")); },
         "Le fichier de réglages n’a pas pu être lu entièrement, et sa copie n’a pas pu être faite (plus d’espace "
         "disque)\u00a0; les réglages illisibles reprennent leur valeur par défaut."},
        {"settingsFileNotAFile", [] { return S::settingsFileNotAFile(q("/c/orvalent/Stratavue.conf")); },
         "«\u00a0/c/orvalent/Stratavue.conf\u00a0» n’est pas un fichier ordinaire\u00a0: il est laissé tel quel. "
         "Stratavue démarre avec les réglages par défaut, et les changements faits d’ici la fermeture ne seront pas "
         "enregistrés."},
    };
    // Filled while the cases run and read by the last loop, so the cases have to come first. It
    // holds copies of the keys as QString, because the table is searched by QString further down.
    QSet<QString> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.call(), q(c.expected));
        // The key counts as covered even when the comparison above failed, so a wrong sentence is
        // reported once and not a second time as a missing case.
        covered.insert(q(c.key));
    }
    // Every key that takes values in the common table has its function checked here.
    const QSet<QString> modelKeys{
        q("warningTruncatedFile"), q("warningArcsTessellatedOne"), q("warningArcsTessellatedOther"),
        q("warningInvalidNumbersOne"), q("warningInvalidNumbersOther"), q("warningZeroFeedrateOne"),
        q("warningZeroFeedrateOther"), q("warningUnsupportedArcPlane"), q("warningDegenerateTrianglesOne"),
        q("warningDegenerateTrianglesOther"), q("warningMultiplePlates"), q("warningSegmentLimitReached"),
        q("errorUnreadable"), q("errorArchiveLimitTooManyEntries"), q("errorArchiveLimitNameTooLong"),
        q("errorArchiveLimitEntryTooLarge"), q("errorArchiveLimitArchiveTooLarge"),
        q("errorArchiveLimitTooManyTriangles"), q("errorArchiveLimitTooManyVertices"),
        q("errorArchiveLimitTokenTooLarge"), q("errorArchiveLimitComponentDepth"),
        // Checked with the errors of layer edits below.
        q("errorLayerOutOfRange"), q("errorDuplicateLayer"), q("errorNoSourceLine"), q("errorLineBeyondFile")};
    // Keys excused from having a case under their own name. For instance, riskAgainstThreshold is
    // filled through the general lookup in the next test. Adding a key here silences the coverage
    // check for it, so it should have its check somewhere else.
    const QSet<QString> ownKeys{q("gcodeLineStatus"), q("journalStatsPrints"), q("overlayLayerAndTime"),
                                q("reportSubtitle"), q("riskAgainstMedian"), q("riskAgainstThreshold"),
                                // The units of the relative dates, checked with their formatter.
                                q("relativeSecond"), q("relativeSeconds"), q("relativeMinute"), q("relativeMinutes"),
                                q("relativeHour"), q("relativeHours"), q("relativeDay"), q("relativeDays"),
                                q("relativeWeek"), q("relativeWeeks"), q("relativeMonths"), q("relativeYear"),
                                q("relativeYears")};
    // Goes from the table to the cases and not the other way, so it finds entries without a case.
    // A case whose key is not in the table is not noticed here.
    for (const auto& entry : S::table()) {
        const QString key = entry.key.toString();
        // Entries without arguments are left out, since there is nothing to fill in them. One with
        // arguments passes if it is in either set of exceptions; otherwise it must have had a case
        // above.
        if (!entry.arguments.empty() && !modelKeys.contains(key) && !ownKeys.contains(key)) {
            // The key is written into the message because no trace is set in this loop. As the
            // check does not stop the test, one run lists all the keys that still need a case.
            EXPECT_TRUE(covered.contains(key)) << key.toStdString() << " has no checked function";
        }
    }
}

// Covers texts filled through the general lookup with a list of values, next to a function that
// builds its sentence from two separate counts.
TEST(AppStrings, TextsOfOtherViewsFillThroughTheTable)
{
    // Both counts are above 1, so both halves take their plural. The percentage is passed as
    // finished text, with its own sign and spacing, and is inserted as it is.
    EXPECT_EQ(S::journalStatsPrints(12, 2, q("17 %")), q("12 impressions · 2 échecs (17 %)"));
    // The values fill the placeholders in the order of the list, so swapping them would present
    // the threshold as the measured angle.
    EXPECT_EQ(S::text(u"riskAgainstThreshold", {q("48°"), q("45°")}), q("48° pour un seuil de 45°"));
}

// Fixes how the filling treats awkward input: values that look like placeholders, too few values,
// a value of the wrong kind, and keys the table does not know.
TEST(AppStrings, ValuesAreInsertedOnceAndNeverReread)
{
    struct Case {
        const char* name;
        // Worked out while the array is being built, before the loop sets its trace. Only the
        // comparison runs under the case's name.
        QString result;
        const char* expected;
    };
    // A file name may contain "%1" or "%@", and filling the text in repeated passes would take
    // those for placeholders; here they must come out untouched. A placeholder with no value stays
    // visible, so "%@ et %@" with one value gives "un et %@", and text offered to "%lld" leaves
    // "%lld" in place. An unknown key is treated as a text of its own and still filled: "no %@
    // key" with "such" gives "no such key".
    const Case cases[]{
        {"placeholders in a value", S::sliceReady(q("%1 %@ %lld %%.gcode")),
         "«\u00a0%1 %@ %lld %%.gcode\u00a0» est prêt."},
        {"percent sign literal", S::liveFollowing(q("A"), 100), "En direct — A · 100 %"},
        {"missing value", S::fill(u"%@ et %@", {q("un")}), "un et %@"},
        {"value of the other kind", S::fill(u"Couche %lld", {q("trois")}), "Couche %lld"},
        {"lone percent", S::fill(u"50% de %@", {q("PLA")}), "50% de PLA"},
        {"negative integer", S::fill(u"%lld", {-12}), "-12"},
        {"unknown key", S::text(u"noSuchKey"), "noSuchKey"},
        {"unknown key with values", S::text(u"no %@ key", {q("such")}), "no such key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, q(c.expected));
    }
}

// Checks that the segment count follows the locale passed in, while the words around it stay
// French whatever that locale is.
TEST(AppStrings, LoadingCountsUseTheLocaleGrouping)
{
    // Language and territory are both stated, so the result does not depend on the regional
    // settings of the machine that runs the test.
    const QLocale french(QLocale::French, QLocale::France);
    // The French group separator comes from Qt's locale data and is easily mistaken for an
    // ordinary space, so the expected number is taken from the same locale instead of being typed
    // in. The LL suffix selects the 64-bit integer overload.
    const QString grouped = french.toString(1234567LL);
    // Guards the check that follows. If the locale did not group digits, both sides there would
    // hold "1234567" and the test would pass without having shown any grouping.
    EXPECT_NE(grouped, q("1234567"));
    EXPECT_EQ(S::loadingSegments(1234567, french), q("Analyse… ") + grouped + q(" segments"));
    // With American English the count reads 1,234,567 in an otherwise French sentence. The layer
    // number, 12, is too short to be grouped in either locale.
    EXPECT_EQ(S::loadingLayers(12, 1234567, QLocale(QLocale::English, QLocale::UnitedStates)),
              q("Couche 12 · 1,234,567 segments"));
}

// Checks amounts first with the currency named in the call, then with the one held as a setting.
// The second half changes that shared setting, which is why it is saved beforehand and put back at
// the end.
TEST(AppStrings, MoneyShowsTheChosenCurrencyAsTheLocaleLaysItOut)
{
    struct Case {
        const char* name;
        const char* currency;
        QLocale locale;
        const char* expected;
    };
    // The same amount, 1.5, is used throughout, so only the layout varies. The locale decides the
    // decimal sign and where the symbol goes, and the currency decides the symbol: euros are "1,50
    // €" in French and "€1.50" in American English. Francs show their code, CHF. Where the symbol
    // follows the amount, the space between them is non-breaking.
    const Case cases[] = {
        {"euros in French", "EUR", QLocale(QLocale::French, QLocale::France), "1,50\u00a0€"},
        {"euros in American English", "EUR", QLocale(QLocale::English, QLocale::UnitedStates), "€1.50"},
        {"dollars in American English", "USD", QLocale(QLocale::English, QLocale::UnitedStates), "$1.50"},
        {"dollars in French", "USD", QLocale(QLocale::French, QLocale::France), "1,50\u00a0$"},
        {"francs in French", "CHF", QLocale(QLocale::French, QLocale::France), "1,50\u00a0CHF"},
        {"pounds in German", "GBP", QLocale(QLocale::German, QLocale::Germany), "1,50\u00a0£"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S::money(1.5, q(c.currency), c.locale), q(c.expected));
    }
    // Without a currency named, the one chosen in the settings; euros until one is chosen.
    const QString before = S::moneyCurrency();
    // Chosen explicitly, so that the check below does not depend on a currency picked by whatever
    // ran earlier in the same process.
    S::setMoneyCurrency(q("EUR"));
    // This call names no currency, only the amount and the locale. A whole amount still shows two
    // decimals.
    EXPECT_EQ(S::money(2, QLocale(QLocale::English, QLocale::UnitedStates)), q("€2.00"));
    S::setMoneyCurrency(q("CHF"));
    EXPECT_EQ(S::money(2, QLocale(QLocale::French, QLocale::France)), q("2,00\u00a0CHF"));
    S::setMoneyCurrency(q("XYZ")); // not offered: ignored
    // The refused code must leave the previous choice alone. Getting CHF back, and not EUR, shows
    // that the setting was kept and not reset to its default.
    EXPECT_EQ(S::moneyCurrency(), q("CHF"));
    // Later tests in this process would otherwise start with CHF chosen. The checks above are
    // EXPECT and never leave the test early, so this line is still reached when one fails; an
    // ASSERT among them could skip it.
    S::setMoneyCurrency(before);
}

// Checks the sentences built from parse warnings and parse errors: first those that carry numbers,
// paths or a limit, then those that are plain table texts, and in between that internal reason
// words lead to a readable sentence and do not appear in it.
TEST(AppStrings, ReadingWarningsAndErrors)
{
    struct Case {
        const char* name;
        QString result;
        const char* expected;
    };
    // A count chooses between singular and plural, and in invalidNumbers(3, 17) the count comes
    // first and the line where they begin second. An archive limit is chosen by its reason word,
    // and a word without a sentence of its own, such as "x", falls back to a general one. The same
    // happens with malformed3MF("tooManyLayers"), while "noTriangles" has its own text. Limits
    // such as 4096 files are spelled out here, so a sentence that changes its number must be
    // changed here too.
    const Case cases[]{
        {"truncated", S::message(ParseWarning::truncatedFile(812)),
         "Fichier interrompu à la ligne 812\u00a0: la fin manque."},
        {"arcs", S::message(ParseWarning::arcsTessellated(40)), "40 arcs convertis en segments droits."},
        {"one arc", S::message(ParseWarning::arcsTessellated(1)), "1 arc converti en segments droits."},
        {"invalid numbers", S::message(ParseWarning::invalidNumbers(3, 17)),
         "3 valeurs illisibles ignorées, dès la ligne 17."},
        {"one invalid number", S::message(ParseWarning::invalidNumbers(1, 17)),
         "1 valeur illisible ignorée, dès la ligne 17."},
        {"zero feed rate", S::message(ParseWarning::zeroFeedrate(5)), "5 mouvements sans vitesse déclarée."},
        {"one move without feed rate", S::message(ParseWarning::zeroFeedrate(1)), "1 mouvement sans vitesse déclarée."},
        {"arc plane", S::message(ParseWarning::unsupportedArcPlane("G18")),
         "Plan d’arc G18 non pris en charge\u00a0: arcs projetés en XY."},
        {"triangles", S::message(ParseWarning::degenerateTriangles(2)), "2 triangles dégénérés ignorés."},
        {"one triangle", S::message(ParseWarning::degenerateTriangles(1)), "1 triangle dégénéré ignoré."},
        {"plates", S::message(ParseWarning::multiplePlates(3)),
         "L’archive contient 3 plateaux\u00a0: seul le premier est rejoué."},
        {"segment limit", S::message(ParseWarning::segmentLimitReached(40000000)),
         "Fichier trop volumineux\u00a0: lecture arrêtée après 40000000 segments, la fin de l’impression n’est pas "
         "affichée."},
        {"unreadable shows the path", S::message(ParseError::unreadable("100%@ %1.gcode")),
         "Fichier illisible\u00a0: 100%@ %1.gcode"},
        {"too many entries", S::message(ParseError::archiveLimit("tooManyEntries")),
         "L’archive contient plus de 4096 fichiers, la limite de lecture de Stratavue."},
        {"a long name", S::message(ParseError::archiveLimit("nameTooLong")),
         "Un nom de fichier de l’archive dépasse 512 octets, la limite de lecture de Stratavue."},
        {"an entry too large", S::message(ParseError::archiveLimit("entryTooLarge")),
         "Un fichier de l’archive dépasse 600 Mio une fois décompressé, la limite de lecture de Stratavue."},
        {"an archive too large", S::message(ParseError::archiveLimit("archiveTooLarge")),
         "Le contenu décompressé de l’archive dépasse 1024 Mio, la limite de lecture de Stratavue."},
        {"too many triangles", S::message(ParseError::archiveLimit("tooManyTriangles")),
         "Le modèle 3MF compte plus de 20000000 triangles, la limite de lecture de Stratavue."},
        {"too many vertices", S::message(ParseError::archiveLimit("tooManyVertices")),
         "Le modèle 3MF compte plus de 20000000 sommets, la limite de lecture de Stratavue."},
        {"a token too large", S::message(ParseError::archiveLimit("tokenTooLarge")),
         "Un élément du modèle 3MF dépasse 32 Mio, la limite de lecture de Stratavue."},
        {"too complex", S::message(ParseError::archiveLimit("tooComplex")),
         "Le modèle 3MF place trop de copies de ses objets, au-delà de la limite de lecture de Stratavue."},
        {"nested too deep", S::message(ParseError::archiveLimit("componentDepth")),
         "Le modèle 3MF imbrique ses composants sur plus de 7 niveaux, la limite de lecture de Stratavue."},
        {"an unknown limit", S::message(ParseError::archiveLimit("x")),
         "Ce fichier dépasse une limite de lecture de Stratavue."},
        {"a 3MF without triangles", S::message(ParseError::malformed3MF("noTriangles")),
         "Le modèle de ce fichier 3MF ne contient aucun triangle à afficher."},
        {"a 3MF model that cannot be sliced", S::message(ParseError::malformed3MF("tooManyLayers")),
         "Le modèle de ce fichier 3MF est mal formé."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, q(c.expected));
    }
    // These warnings carry no value, so their message must be exactly the table text. The key is
    // built from the code name instead of being listed, which ties the two together: renaming one
    // without the other fails here.
    for (const auto& plain : {ParseWarning::layerDetectionFellBackToZ(), ParseWarning::spiralVaseDetected(),
                              ParseWarning::noFeedrateDeclared(), ParseWarning::noExtrusion()}) {
        // Raises the first letter of the code name and puts "warning" in front, so a code name of
        // "noExtrusion" gives the key "warningNoExtrusion".
        const QString key = q("warning") + QString::fromLatin1(plain.codeName()).left(1).toUpper() +
                            QString::fromLatin1(plain.codeName()).mid(1);
        EXPECT_EQ(S::message(plain), S::text(key));
        // Needed beside the equality above, because a missing key would come back unchanged from
        // the lookup and could make both sides equal.
        EXPECT_NE(S::message(plain), key);
    }
    // The reason word of a corrupt archive or a malformed model is never shown.
    EXPECT_FALSE(S::message(ParseError::corruptArchive("badLocalHeader")).contains(q("badLocalHeader")));
    // The reason "tooSmall" makes no difference to the text: the message is the general one for a
    // malformed STL.
    EXPECT_EQ(S::message(ParseError::malformedSTL("tooSmall")), S::text(u"errorMalformedSTL"));
    // A limit is never told as damage, nor a 3MF as an STL.
    EXPECT_FALSE(S::message(ParseError::archiveLimit("tooManyEntries")).contains(q("endommagée")));
    // A 3MF and an STL can both be malformed, but the user must be told about the format that was
    // actually opened.
    EXPECT_FALSE(S::message(ParseError::malformed3MF("noTriangles")).contains(q("STL")));
    // A slicer's binary container is named with what to do, a container not known only as binary.
    EXPECT_EQ(S::message(ParseError::binaryGcode("bgcode")), S::text(u"errorBinaryGcodeBgcode"));
    // These two containers get advice of their own, recognised by a phrase and not by the whole
    // sentence, so the rest of the wording can change without touching the test.
    EXPECT_TRUE(S::message(ParseError::binaryGcode("bgcode")).contains(q("Supports binary G-code")));
    EXPECT_TRUE(S::message(ParseError::binaryGcode("gx")).contains(q("FlashPrint")));
    // A container name without a text of its own falls back to the general key, without the
    // container's name added to it.
    EXPECT_EQ(S::message(ParseError::binaryGcode("other")), S::text(u"errorBinaryGcode"));
    // Same rule as for the plain warnings, with "error" in front of the code name. The reason "x"
    // given to corruptArchive and malformed3MF matches no special case, so both must end up at
    // their general text.
    for (const auto& error :
         {ParseError::emptyFile(), ParseError::notTextGcode(), ParseError::compressedBambuArchive(),
          ParseError::noPrintableMoves(), ParseError::corruptArchive("x"), ParseError::malformed3MF("x")}) {
        SCOPED_TRACE(std::string(error.codeName()));
        // For example, a code name of "emptyFile" gives the key "errorEmptyFile".
        const QString key = q("error") + QString::fromLatin1(error.codeName()).left(1).toUpper() +
                            QString::fromLatin1(error.codeName()).mid(1);
        EXPECT_EQ(S::message(error), S::text(key));
        EXPECT_NE(S::message(error), key);
    }
}

// Checks the words shown for enumeration values: each has a text, kinds that must be told apart
// have different ones, and a concept that appears in several places is named the same way in each.
TEST(AppStrings, TextsOfTheEnumerationsTheUserSees)
{
    QSet<QString> kindTexts;
    for (const auto kind : allSegmentKinds) {
        const QString text = S::title(kind);
        EXPECT_FALSE(text.isEmpty());
        kindTexts.insert(text);
    }
    // The set drops duplicates, so a size below the number of kinds means that two of them share a
    // title and could not be told apart in a list. The cast avoids comparing a signed size with an
    // unsigned one.
    EXPECT_EQ(kindTexts.size(), static_cast<qsizetype>(allSegmentKinds.size()));
    // These three tie separate sources to one wording: a bridge reads the same as a segment and as
    // a risk, and the travel and outer wall titles match the labels of the filter and the legend.
    EXPECT_EQ(S::title(SegmentKind::bridge), S::title(RiskKind::bridge));
    EXPECT_EQ(S::title(SegmentKind::travel), S::filterTravels());
    EXPECT_EQ(S::title(SegmentKind::perimeterOuter), S::legendOuterWall());

    // The raw names are written out, so the test also checks that each can be read back into a
    // kind. A risk kind added to the enumeration is not picked up by itself: its name has to be
    // added here and the expected number of titles raised.
    const char* riskKinds[]{"overhang",   "bridge",          "island",    "shortLayerTime", "thinWall",  "seam",
                            "speedSpike", "retractionSpike", "longLayer", "speedDrop",      "flowSpike", "bedAdhesion"};
    QSet<QString> riskTexts;
    for (const char* name : riskKinds) {
        SCOPED_TRACE(name);
        const auto kind = riskKindFromString(name);
        // This has to stop the test, because the lines below read the value inside the optional,
        // which is undefined when it is empty.
        ASSERT_TRUE(kind.has_value());
        const QString title = S::title(*kind);
        const QString suggestion = S::suggestion(*kind);
        // The title must be the French text of some entry, which rules out an echoed key. The
        // iterators come from separate calls to table(), so the search is valid only as long as
        // each call refers to the same storage.
        EXPECT_TRUE(S::table().end() != std::find_if(S::table().begin(), S::table().end(),
                                                     [&](const S::Entry& e) { return e.french == title; }));
        // An untranslated title would come back as its key, such as "riskOverhang", and an
        // untranslated suggestion as "suggestionOverhang". No French text may therefore begin with
        // these words.
        EXPECT_FALSE(title.startsWith(q("risk")));
        EXPECT_FALSE(suggestion.startsWith(q("suggestion")));
        // The keys are the raw value with its first letter raised.
        const QString raised = q(name).left(1).toUpper() + q(name).mid(1);
        // Ties each kind to its two keys: "shortLayerTime" becomes "ShortLayerTime" and leads to
        // "riskShortLayerTime" and "suggestionShortLayerTime".
        EXPECT_EQ(title, S::text(q("risk") + raised));
        EXPECT_EQ(suggestion, S::text(q("suggestion") + raised));
        riskTexts.insert(title);
    }
    // One title for each of the twelve names above. A smaller number means that two kinds share a
    // title.
    EXPECT_EQ(riskTexts.size(), 12);
    // A finding's suggestion is its kind's unless its circumstance calls for another: a layer the
    // slicer already slowed to its minimum print speed is told so.
    Risk shortLayer;
    // Only the kind is set at first, so the circumstance keeps its default value and the check
    // below covers the ordinary case.
    shortLayer.kind = RiskKind::shortLayerTime;
    EXPECT_EQ(S::suggestion(shortLayer), S::suggestion(RiskKind::shortLayerTime));
    // The kind stays the same and only the circumstance changes, so any difference in the text
    // comes from the circumstance. The overload that takes a whole Risk sees it; the one that
    // takes only a kind cannot.
    shortLayer.circumstance = RiskCircumstance::slowedToMinimumSpeed;
    EXPECT_NE(S::suggestion(shortLayer), S::suggestion(RiskKind::shortLayerTime));
    // Differing from the usual suggestion is not enough, since an echoed key would differ too. The
    // phrase shows that the text really speaks of the minimum print speed.
    EXPECT_TRUE(S::suggestion(shortLayer).contains(q("vitesse d’impression minimale")));
    // A text that names no kind never reaches the table.
    EXPECT_FALSE(riskKindFromString("unknownKind").has_value());
    // The lookup gives the unknown key back, which is the behaviour that the comparisons of texts
    // with their keys depend on throughout these tests.
    EXPECT_EQ(S::text(u"riskUnknownKind"), q("riskUnknownKind"));

    // Each title is compared with the function of the matching plain key and not with a literal,
    // so the wording can change in the table without breaking these lines, but a value linked to
    // the wrong key is caught.
    EXPECT_EQ(S::title(Severity::info), S::severityInfo());
    EXPECT_EQ(S::title(Severity::warning), S::severityWarning());
    EXPECT_EQ(S::title(Severity::critical), S::severityCritical());

    // One or two values stand for each of these enumerations here. The others are not compared, so
    // a value added to one of them needs its own line to be checked.
    EXPECT_EQ(S::title(PlateStyle::smoothPEI), S::plateSmoothPEI());
    EXPECT_EQ(S::title(PlateStyle::glass), S::plateGlass());
    EXPECT_EQ(S::title(LightingPreset::soft), S::lightingSoft());
    EXPECT_EQ(S::title(StudioSettings::LaunchBehaviour::lastDocument), S::launchLastDocument());
    EXPECT_EQ(S::title(PrinterConnection::Kind::prusaLink), S::liveKindPrusaLink());
    EXPECT_EQ(S::title(JournalEntry::Outcome::failure), S::journalOutcomeFailure());
    // The command contains a space and must be inserted whole, not cut at its first word.
    EXPECT_EQ(S::layerEditPause(q("M400 U1")), q("pause (M400 U1)"));
}

// Checks the title of each action that can be inserted at a layer. A pause shows the command that
// will be written, so the user can tell the firmware variants apart.
TEST(AppStrings, TitlesOfLayerInsertionActions)
{
    struct Case {
        const char* name;
        LayerInsertion::Action action;
        const char* expected;
    };
    // The pause command picks the text in brackets: prusa gives M601, klipper the word PAUSE, and
    // bambu the two-part M400 U1. A filament change takes no pause command and has a fixed title.
    const Case cases[] = {
        {"marlin pause", LayerInsertion::Action::pause(PauseCommand::marlin), "pause (M0)"},
        {"prusa pause", LayerInsertion::Action::pause(PauseCommand::prusa), "pause (M601)"},
        {"klipper pause", LayerInsertion::Action::pause(PauseCommand::klipper), "pause (PAUSE)"},
        {"bambu pause", LayerInsertion::Action::pause(PauseCommand::bambu), "pause (M400 U1)"},
        {"filament change", LayerInsertion::Action::filamentChange(), "changement de filament (M600)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S::title(c.action), q(c.expected));
    }
    // The action's title and the plain key must stay one and the same text. The literal above
    // fixes the wording; this line fixes where it comes from.
    EXPECT_EQ(S::title(LayerInsertion::Action::filamentChange()), S::layerEditFilamentChange());
}

// Layer errors carry an index that starts at zero, while the message shows the number the user
// sees, which is one higher. The conversion belongs to the message, so callers must pass the raw
// index and not add one themselves.
TEST(AppStrings, LayerEditErrorsCountLayersFromOne)
{
    struct Case {
        InsertionError error;
        const char* expected;
    };
    // Index 11 is shown as layer 12, and index 0 as layer 1, the case that would read "couche 0"
    // without the conversion. Line numbers are not shifted: lineBeyondFile(900) shows 900. The
    // last error carries no number at all.
    const Case cases[] = {
        {InsertionError::layerOutOfRange(11), "La couche 12 n’existe pas dans ce fichier."},
        {InsertionError::duplicateLayer(4), "La couche 5 est prévue deux fois."},
        {InsertionError::noSourceLine(0), "La couche 1 ne correspond à aucune ligne du G-code."},
        {InsertionError::lineBeyondFile(900), "La ligne 900 est au-delà de la fin du G-code."},
        {InsertionError::beforeFirstLayer(), "Rien ne peut être inséré avant la première couche."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.error.codeName()));
        EXPECT_EQ(S::message(c.error), q(c.expected));
    }
}

// Checks that each listed write error code has a cause of its own, worded as a fragment without a
// capital or a full stop so that it fits inside longer sentences, such as the one for a failed
// export.
TEST(AppStrings, FileWriteCausesNameTheRealCause)
{
    struct Case {
        FileWriteError::Code code;
        const char* expected;
    };
    // Code::other is not listed because its text includes the system's error number; it is checked
    // with the number 18 among the functions that fill placeholders.
    const Case cases[] = {
        {FileWriteError::Code::noSpace, "plus d’espace disque"},
        {FileWriteError::Code::quotaExceeded, "quota disque dépassé"},
        {FileWriteError::Code::readOnly, "dossier en lecture seule"},
        {FileWriteError::Code::accessDenied, "accès refusé"},
        {FileWriteError::Code::folderMissing, "dossier introuvable"},
        {FileWriteError::Code::destinationIsFolder, "un dossier porte déjà ce nom"},
        {FileWriteError::Code::alreadyExists, "un fichier porte déjà ce nom"},
        {FileWriteError::Code::notRegularFile, "la destination n’est pas un fichier ordinaire"},
        {FileWriteError::Code::fileTooLarge, "fichier trop volumineux pour ce système"},
        {FileWriteError::Code::nameTooLong, "nom de fichier trop long"},
        {FileWriteError::Code::inputOutput, "erreur d’entrée-sortie du disque"},
        {FileWriteError::Code::destinationIsSource, "la destination est le fichier d’origine lui-même"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.code)));
        // The system error number is 0 and the path is "/a", yet neither appears in the expected
        // text: for these codes the cause depends on the code alone.
        EXPECT_EQ(S::fileWriteCause(FileWriteError(c.code, 0, "/a")), q(c.expected));
    }
}

// Applies the typographic rules to the stored texts only. Values inserted later, such as a file
// name with a straight apostrophe, are not subject to them.
TEST(AppStrings, FrenchTypographyIsConsistent)
{
    // The typographic apostrophe, and a non-breaking space where French puts a space before
    // high punctuation and inside guillemets, so a line never breaks before a colon.
    const QRegularExpression breakableSpace(QStringLiteral(" [:;!?»]|« "));
    for (const auto& entry : S::table()) {
        SCOPED_TRACE(entry.key.toString().toStdString());
        const QString french = entry.french.toString();
        // Refuses the straight apostrophe anywhere in a text, so "n'est" has to be written with
        // the curved one, as in "n’est". Since the two are easy to confuse on screen, the text is
        // printed along with the key.
        EXPECT_FALSE(french.contains(QLatin1Char('\''))) << french.toStdString();
        EXPECT_FALSE(breakableSpace.match(french).hasMatch()) << french.toStdString();
    }
}

} // namespace
} // namespace stratavue
