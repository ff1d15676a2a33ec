/*
 * Turns keys into the French sentences the application shows, and formats counts, amounts of
 * money, error causes and enum values on top of them. A caller names a key, `find` looks it up in
 * one constant table through an index built on first use, and `fill` replaces the marks of the
 * pattern with typed arguments in order. The formatters and the `title`, `message` and
 * `suggestion` overloads are thin layers that choose a key, often built from an enum's code name,
 * and the arguments its pattern needs. A key the table lacks is shown as it stands, so table, code
 * names and callers must change together. The only state that changes afterwards is the chosen
 * currency, held as an atomic index into the offered list.
 */
#include "Stratavue/Model/AppStrings.h"

#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ZipArchive.h"

#include <QHash>

#include <atomic>
#include <optional>
#include <string_view>

namespace stratavue::AppStrings {

namespace {

// One text per line, however long: the table is read and merged line by line.
// clang-format off
constexpr Entry entries[] = {
    {u"analysisTab", u"Analyse", ""},
    {u"analysisRerun", u"Relancer l’analyse", ""},
    {u"analysisProfileLabel", u"Profil matière", ""},
    {u"analysisRunning", u"Analyse en cours…", ""},
    {u"analysisScoreLabel", u"Score", ""},
    {u"analysisNoRiskTitle", u"Aucun risque détecté", ""},
    {u"analysisDegraded", u"Le fichier ne précise pas les types d’extrusion\u00a0: certaines vérifications ont été ignorées.", ""},
    {u"analysisStoppedAtBudgetOne", u"Modèle trop complexe\u00a0: analyse arrêtée après %lld couche sur %lld, les couches suivantes ne sont pas vérifiées.", "ii"},
    {u"analysisStoppedAtBudgetOther", u"Modèle trop complexe\u00a0: analyse arrêtée après %lld couches sur %lld, les couches suivantes ne sont pas vérifiées.", "ii"},
    {u"analysisFailed", u"L’analyse a échoué", ""},
    {u"analysisNothingDeposited", u"Ni analyse ni score", ""},
    {u"analysisFailedDetail", u"Une erreur inattendue a interrompu l’analyse. Relancez-la pour réessayer.", ""},
    {u"analysisExcerptUnreadable", u"Les lignes du G-code autour de ce risque n’ont pas pu être lues.", ""},
    {u"severityCountInfoOne", u"%lld info", "i"},
    {u"severityCountInfoOther", u"%lld infos", "i"},
    {u"severityCountWarningOne", u"%lld avertissement", "i"},
    {u"severityCountWarningOther", u"%lld avertissements", "i"},
    {u"severityCountCriticalOne", u"%lld critique", "i"},
    {u"severityCountCriticalOther", u"%lld critiques", "i"},
    {u"analysisProfileGuessed", u"Ce filament n’a pas de profil\u00a0: les seuils du profil %@ sont appliqués.", "s"},
    {u"analysisNoRiskDetail", u"Rien à signaler avec le profil %@.", "s"},
    {u"analysisNoRiskOnFirstLayersOne", u"Aucun risque détecté sur la première couche", ""},
    {u"analysisNoRiskOnFirstLayersOther", u"Aucun risque détecté sur les %lld premières couches", "i"},
    {u"analysisNoRiskOnFirstLayersDetail", u"Analyse partielle avec le profil %@.", "s"},
    {u"analysisGcodeLine", u"Ligne %lld du G-code", "i"},
    {u"colorModeRisk", u"Risques", ""},
    {u"riskLayerRange", u"Couches %lld à %lld", "ii"},
    {u"riskGroupCountOne", u"%lld constat de ce type", "i"},
    {u"riskGroupCountOther", u"%lld constats de ce type", "i"},
    {u"riskLayerSingle", u"Couche %lld", "i"},
    {u"timelineRisksLabelOne", u"%lld risque signalé", "i"},
    {u"timelineRisksLabelOther", u"%lld risques signalés", "i"},
    {u"stopAtRisksLabel", u"S’arrêter aux risques critiques", ""},
    {u"stopAtRisksHelp", u"Met la lecture en pause à la première couche de chaque risque critique.", ""},
    {u"menuAnalyze", u"Analyser", ""},
    {u"riskOverhang", u"Surplomb", ""},
    {u"riskBridge", u"Pont", ""},
    {u"riskIsland", u"Îlot sans support", ""},
    {u"riskShortLayerTime", u"Couche trop rapide", ""},
    {u"riskThinWall", u"Paroi fine", ""},
    {u"riskSeam", u"Couture irrégulière", ""},
    {u"riskSpeedSpike", u"Pic de vitesse", ""},
    {u"riskRetractionSpike", u"Pic de rétractions", ""},
    {u"riskLongLayer", u"Couche anormalement longue", ""},
    {u"riskSpeedDrop", u"Chute de vitesse", ""},
    {u"riskFlowSpike", u"Pic de débit", ""},
    {u"riskBedAdhesion", u"Adhérence au plateau", ""},
    {u"suggestionOverhang", u"Ajoutez des supports ou réorientez la pièce pour réduire l’angle du surplomb.", ""},
    {u"suggestionBridge", u"Raccourcissez le pont, ajoutez un support ou réduisez la vitesse des ponts.", ""},
    {u"suggestionIsland", u"Ajoutez des supports sous cette partie qui commence dans le vide.", ""},
    {u"suggestionShortLayerTime", u"Ralentissez les petites couches ou imprimez plusieurs pièces à la fois pour laisser refroidir.", ""},
    {u"suggestionShortLayerTimeAtMinimumSpeed", u"Le trancheur a déjà ralenti cette couche jusqu’à sa vitesse d’impression minimale\u00a0: imprimez plusieurs pièces à la fois pour lui laisser le temps de refroidir.", ""},
    {u"suggestionThinWall", u"Épaississez la paroi ou activez la détection des parois fines dans le trancheur.", ""},
    {u"suggestionSeam", u"Alignez la couture ou placez-la dans un angle.", ""},
    {u"suggestionSpeedSpike", u"Réduisez la vitesse des périmètres externes.", ""},
    {u"suggestionRetractionSpike", u"Vérifiez les réglages de rétraction et limitez les déplacements sur cette couche.", ""},
    {u"suggestionLongLayer", u"Vérifiez cette couche\u00a0: elle prend bien plus de temps que les autres.", ""},
    {u"suggestionSpeedDrop", u"Vérifiez les réglages de refroidissement et de vitesse minimale de cette couche.", ""},
    {u"suggestionFlowSpike", u"Réduisez la vitesse ou la largeur de ligne pour rester dans le débit de la buse.", ""},
    {u"suggestionBedAdhesion", u"Ajoutez une bordure (brim) ou un radeau, et nettoyez le plateau.", ""},
    {u"menuExportReport", u"Exporter le rapport…", ""},
    {u"reportFooter", u"Rapport établi par Stratavue à partir du G-code, avant impression.", ""},
    {u"reportFooterModel", u"Rapport établi par Stratavue à partir du modèle, avant impression.", ""},
    {u"reportSaveTitle", u"Enregistrer le rapport", ""},
    {u"reportOverflowOne", u"et %lld autre", "i"},
    {u"reportOverflowOther", u"et %lld autres", "i"},
    {u"reportExportFailed", u"Le rapport n’a pas pu être exporté.", ""},
    {u"reportSaved", u"Le rapport «\u00a0%@\u00a0» est enregistré.", "s"},
    {u"reportRevealInFolder", u"Afficher dans le dossier", ""},
    {u"reportSavedClose", u"Fermer", ""},
    {u"settingsAnalysis", u"Analyse", ""},
    {u"settingsWindowTitle", u"Réglages", ""},
    {u"settingsGeneral", u"Général", ""},
    {u"settingsAnalyzeOnOpen", u"Analyser à l’ouverture", ""},
    {u"settingsFallbackProfile", u"Profil par défaut", ""},
    {u"settingsFallbackFootnote", u"Profil appliqué quand la matière du fichier n’a pas de profil intégré.", ""},
    {u"settingsCustomProfile", u"Profil personnalisé", ""},
    {u"profileCustomName", u"Personnalisé", ""},
    {u"profileOverhangAngle", u"Angle de surplomb max.", ""},
    {u"profileBridgeLength", u"Longueur de pont max.", ""},
    {u"profileIslandArea", u"Surface d’îlot min.", ""},
    {u"profileLayerTime", u"Temps de couche min.", ""},
    {u"profileWallSpeed", u"Vitesse paroi externe max.", ""},
    {u"profileVolumetricFlow", u"Débit volumique max.", ""},
    {u"legendTitle", u"Légende", ""},
    {u"legendMaterial", u"Matière", ""},
    {u"legendHealthy", u"Sans risque", ""},
    {u"legendFirstLayer", u"Première couche", ""},
    {u"legendLastLayer", u"Dernière couche", ""},
    {u"legendOuterWall", u"Paroi externe", ""},
    {u"legendInnerWall", u"Paroi interne", ""},
    {u"legendUnknown", u"Autre", ""},
    {u"legendSpool", u"Bobine %lld", "i"},
    {u"gcodePaneTitle", u"G-code", ""},
    {u"gcodeShowAll", u"Tout afficher", ""},
    {u"gcodeHideComments", u"Masquer les commentaires", ""},
    {u"gcodeFollowPlayback", u"Suivre la lecture", ""},
    {u"gcodeTextUnreadable", u"Le texte G-code de ce document n’a pas pu être lu.", ""},
    {u"sceneLayoutFailed", u"La vue n’a pas pu être mise à jour\u00a0: elle garde l’affichage précédent.", ""},
    {u"gcodeLayerBadge", u"couche %lld", "i"},
    {u"layerEditMenu", u"Modifier les couches…", ""},
    {u"layerEditTitle", u"Pauses et changements de filament", ""},
    {u"layerEditExplanation", u"Insérez une pause ou un changement de filament avant les couches choisies. Une copie modifiée du G-code est enregistrée\u202f; l’original reste intact.", ""},
    {u"layerEditLayer", u"Couche", ""},
    {u"layerEditKind", u"Action", ""},
    {u"layerEditKindFilamentChange", u"Changement de filament", ""},
    {u"layerEditKindPause", u"Pause", ""},
    {u"layerEditPauseCommand", u"Commande de pause", ""},
    {u"layerEditPauseCommandHint", u"Choisissez la commande que comprend le micrologiciel de votre imprimante.", ""},
    {u"layerEditAdd", u"Ajouter", ""},
    {u"layerEditTaken", u"Cette couche a déjà une action.", ""},
    {u"layerEditEmpty", u"Aucune action prévue.", ""},
    {u"layerEditRemove", u"Retirer", ""},
    {u"layerEditSave", u"Enregistrer la copie…", ""},
    {u"layerEditFailed", u"Enregistrement impossible", ""},
    {u"layerEditSameFile", u"Choisissez un autre fichier que l’original.", ""},
    {u"layerEditFileSuffix", u"modifie", ""},
    {u"layerEditRow", u"Avant la couche %lld\u00a0: %@", "is"},
    {u"layerEditPause", u"pause (%@)", "s"},
    {u"layerEditFilamentChange", u"changement de filament (M600)", ""},
    // Layer edits: saving the copy and why it failed.
    {u"layerEditSaving", u"Enregistrement de la copie…", ""},
    {u"layerEditFileFilter", u"Fichiers G-code (%@)", "s"},
    {u"layerEditWriteFailed", u"Impossible d’écrire «\u00a0%@\u00a0»\u00a0: %@", "ss"},
    {u"layerEditOutOfMemory", u"la mémoire ne suffit pas pour préparer la copie", ""},
    {u"layerEditUnexpected", u"une erreur inattendue a interrompu l’enregistrement", ""},
    {u"errorLayerOutOfRange", u"La couche %lld n’existe pas dans ce fichier.", "i"},
    {u"errorDuplicateLayer", u"La couche %lld est prévue deux fois.", "i"},
    {u"errorNoSourceLine", u"La couche %lld ne correspond à aucune ligne du G-code.", "i"},
    {u"errorLineBeyondFile", u"La ligne %lld est au-delà de la fin du G-code.", "i"},
    {u"errorBeforeFirstLayer", u"Rien ne peut être inséré avant la première couche.", ""},
    {u"menuPostMortem", u"Signaler un échec…", ""},
    {u"postMortemTitle", u"L’impression a échoué", ""},
    {u"postMortemPrompt", u"À quelle hauteur l’impression a-t-elle échoué\u202f?", ""},
    {u"postMortemHeightLabel", u"Hauteur de l’échec", ""},
    {u"postMortemSeeLayer", u"Voir la couche", ""},
    {u"postMortemAdhesion", u"Probablement un décollement du plateau dès les premières couches.", ""},
    {u"postMortemUnknown", u"Aucune cause probable à cette hauteur.", ""},
    {u"postMortemCandidates", u"Autres causes possibles", ""},
    {u"postMortemNoOtherCandidate", u"Aucune autre cause possible à cette hauteur.", ""},
    {u"postMortemNote", u"Note (facultative)", ""},
    {u"postMortemLog", u"Consigner l’échec", ""},
    {u"postMortemDepositsFailed", u"Le filament déposé n’a pas pu être calculé\u00a0: l’échec ne peut pas être consigné.", ""},
    {u"postMortemLayer", u"Couche %lld · Z %@ mm", "is"},
    {u"postMortemCause", u"Cause probable\u00a0: %@", "s"},
    {u"menuLogSuccess", u"Consigner une impression réussie", ""},
    {u"journalWindowTitle", u"Journal d’impression", ""},
    {u"journalEmptyTitle", u"Journal vide", ""},
    {u"journalEmptyDescription", u"Consignez une impression réussie ou un échec depuis le menu Analyse d’une fenêtre de document.", ""},
    {u"journalLoading", u"Lecture du journal…", ""},
    {u"journalColumnDate", u"Date", ""},
    {u"journalColumnFile", u"Fichier", ""},
    {u"journalColumnPrinter", u"Imprimante", ""},
    {u"journalColumnOutcome", u"Résultat", ""},
    {u"journalColumnMass", u"Masse", ""},
    {u"journalColumnDuration", u"Durée", ""},
    {u"journalOutcomeSuccess", u"Réussie", ""},
    {u"journalOutcomeFailure", u"Échec", ""},
    {u"journalOutcomeFailureAt", u"Échec à %@ mm", "s"},
    {u"journalOutcomeWithNote", u"%@ — %@", "ss"},
    {u"journalStatsUsage", u"%lld g · %@", "is"},
    {u"journalDelete", u"Supprimer", ""},
    {u"journalDeductAction", u"Déduire dans Spoolhaven", ""},
    {u"settingsIntegrations", u"Intégrations", ""},
    {u"settingsSpoolhaven", u"Proposer Spoolhaven", ""},
    {u"settingsSpoolhavenFootnote", u"Permet de déduire le filament utilisé d’une bobine suivie dans Spoolhaven.", ""},
    {u"spoolhavenDeduct", u"Déduire %lld g d’une bobine dans Spoolhaven", "i"},
    {u"liveFollowAction", u"Suivre une imprimante", ""},
    {u"liveStop", u"Arrêter le suivi", ""},
    {u"liveEnded", u"Impression terminée.", ""},
    {u"liveConnecting", u"Connexion à %@…", "s"},
    {u"liveFollowing", u"En direct — %@ · %lld %%", "si"},
    {u"livePaused", u"%@ est en pause.", "s"},
    {u"liveIdle", u"%@ n’imprime rien.", "s"},
    {u"liveMismatch", u"L’imprimante imprime «\u00a0%@\u00a0», pas ce fichier.", "s"},
    {u"liveUnreachable", u"%@ est injoignable.", "s"},
    {u"liveKeyRefused", u"%@ refuse l’accès\u00a0: vérifiez la clé d’API.", "s"},
    {u"liveKeyUnavailable", u"%@ refuse l’accès\u00a0: la clé d’API n’a pas pu être lue dans le trousseau. Saisissez-la dans les réglages, page «\u00a0Imprimantes en réseau\u00a0»\u00a0: elle sera gardée en mémoire pour cette session.", "s"},
    {u"liveUnexpectedReply", u"%@ a répondu, mais pas par un état d’impression lisible.", "s"},
    {u"liveNoAnswer", u"%@ ne répond pas à temps.", "s"},
    {u"liveFirmwareDisconnected", u"%@ répond, mais Klipper n’est pas connecté à Moonraker.", "s"},
    {u"liveFirmwareStopped", u"Klipper est arrêté sur %@.", "s"},
    {u"liveFirmwareStarting", u"Klipper démarre sur %@ et se connecte à son microcontrôleur…", "s"},
    {u"liveFirmwareStoppedBecause", u"Klipper est arrêté sur %@\u00a0: %@", "ss"},
    {u"livePrintFailed", u"L’impression sur %@ s’est arrêtée sur une erreur.", "s"},
    {u"livePrintFailedBecause", u"L’impression sur %@ s’est arrêtée sur une erreur\u00a0: %@", "ss"},
    {u"livePrintCancelled", u"L’impression sur %@ a été annulée.", "s"},
    {u"liveKindMoonraker", u"Moonraker (Klipper)", ""},
    {u"liveKindPrusaLink", u"PrusaLink", ""},
    {u"settingsLivePrinters", u"Imprimantes en réseau", ""},
    {u"settingsLivePrintersEmpty", u"Aucune imprimante configurée.", ""},
    {u"settingsLivePrintersFootnote", u"Stratavue interroge l’imprimante toutes les deux secondes pendant le suivi. Les clés d’API restent dans le trousseau du système.", ""},
    {u"settingsLivePrinterAdd", u"Ajouter une imprimante", ""},
    {u"settingsLivePrinterName", u"Nom", ""},
    {u"settingsLivePrinterHost", u"Adresse", ""},
    {u"settingsLivePrinterKind", u"Type", ""},
    {u"settingsLivePrinterKey", u"Clé d’API", ""},
    {u"settingsLivePrinterKeyCleartext", u"Le trousseau ne répond pas\u00a0: la clé est gardée en mémoire pour cette session seulement, et sera enregistrée dès qu’il répondra. S’il demande un mot de passe, répondez à sa fenêtre.", ""},
    {u"settingsLivePrinterKeySaving", u"Enregistrement de la clé dans le trousseau…", ""},
    {u"settingsLivePrinterKeyStored", u"Clé enregistrée dans le trousseau.", ""},
    {u"settingsLivePrinterKeyRemoving", u"Effacement de la clé dans le trousseau…", ""},
    {u"settingsLivePrinterKeyRemoved", u"Clé effacée du trousseau.", ""},
    {u"settingsLivePrinterKeyNotRemoved", u"Le trousseau ne répond pas\u00a0: la clé n’est plus utilisée pour cette session, et sera effacée du trousseau dès qu’il répondra.", ""},
    {u"settingsLivePrinterBadHost", u"Adresse invalide\u00a0: indiquez un nom d’hôte ou une adresse IPv4, avec le port si besoin.", ""},
    {u"settingsLivePrinterHostPrompt", u"imprimante.local:7125", ""},
    {u"showGcodePane", u"Afficher le G-code", ""},
    {u"hideGcodePane", u"Masquer le G-code", ""},
    {u"showInspector", u"Afficher l’inspecteur", ""},
    {u"hideInspector", u"Masquer l’inspecteur", ""},
    {u"menuZoomIn", u"Zoom avant", ""},
    {u"menuZoomOut", u"Zoom arrière", ""},
    {u"menuRecenter", u"Recentrer", ""},
    {u"menuGcodeTextLarger", u"Agrandir le texte du G-code", ""},
    {u"menuGcodeTextSmaller", u"Réduire le texte du G-code", ""},
    {u"menuAnalysis", u"Analyse", ""},
    {u"menuPlayback", u"Lecture", ""},
    {u"menuGoToLayer", u"Aller à la couche…", ""},
    {u"menuSpeed", u"Vitesse", ""},
    {u"menuFile", u"&Fichier", ""},
    {u"menuWindow", u"Fe&nêtre", ""},
    {u"menuHelp", u"&Aide", ""},
    {u"menuClose", u"Fermer", ""},
    {u"menuSettings", u"Réglages…", ""},
    {u"menuQuit", u"Quitter", ""},
    {u"menuClearRecent", u"Effacer le menu", ""},
    {u"dockOpenFile", u"Ouvrir…", ""},
    {u"done", u"Terminé", ""},
    {u"ok", u"OK", ""},
    {u"cancel", u"Annuler", ""},
    {u"onboardingWelcomeTitle", u"Bienvenue dans Stratavue", ""},
    {u"onboardingWelcomeSubtitle", u"Voyez comment votre impression va se dérouler, avant de la lancer.", ""},
    {u"onboardingReplayTitle", u"Rejouez l’impression", ""},
    {u"onboardingReplayText", u"Suivez la buse couche par couche, à la vitesse de votre choix.", ""},
    {u"onboardingGcodeTitle", u"Lisez le G-code", ""},
    {u"onboardingGcodeText", u"Le texte du G-code suit la lecture ligne à ligne.", ""},
    {u"onboardingMeshTitle", u"Ouvrez aussi des modèles", ""},
    {u"onboardingMeshText", u"Un fichier STL ou 3MF est découpé en couches pour être rejoué.", ""},
    {u"onboardingAnalysisTitle", u"Repérez les risques", ""},
    {u"onboardingAnalysisSubtitle", u"Une analyse signale ce qui pourrait faire échouer l’impression.", ""},
    {u"onboardingRisksTitle", u"Surplombs, ponts, îlots…", ""},
    {u"onboardingRisksText", u"Chaque risque est situé sur sa couche, avec une suggestion.", ""},
    {u"onboardingTimelineTitle", u"Sur la frise", ""},
    {u"onboardingTimelineText", u"Les risques sont marqués sur la frise\u00a0: un clic y mène.", ""},
    {u"onboardingReportTitle", u"Un rapport à partager", ""},
    {u"onboardingReportText", u"Exportez un rapport PDF d’une page.", ""},
    {u"onboardingVideoTitle", u"Partagez votre impression", ""},
    {u"onboardingVideoSubtitle", u"Vidéos, GIF et cartes à partager, rendus sur votre ordinateur.", ""},
    {u"onboardingFormatsTitle", u"Vidéo ou GIF", ""},
    {u"onboardingFormatsText", u"Exportez un timelapse en H.264, HEVC ou GIF animé.", ""},
    {u"onboardingPresetsTitle", u"Formats prêts à l’emploi", ""},
    {u"onboardingPresetsText", u"Portrait, carré ou paysage, selon où vous partagez.", ""},
    {u"onboardingCardTitle", u"Carte de partage", ""},
    {u"onboardingCardText", u"Une image qui résume l’impression\u00a0: durée, filament, score.", ""},
    {u"onboardingLocalRenderTitle", u"Rendu local", ""},
    {u"onboardingLocalRenderText", u"Tout est calculé sur votre ordinateur.", ""},
    {u"onboardingPrivacyTitle", u"Vos fichiers restent chez vous", ""},
    {u"onboardingPrivacySubtitle", u"Stratavue n’envoie rien à personne.", ""},
    {u"onboardingNoTrackingTitle", u"Aucun pistage", ""},
    {u"onboardingNoTrackingText", u"Ni compte, ni statistiques d’usage, ni publicité.", ""},
    {u"onboardingReadOnlyTitle", u"Lecture seule", ""},
    {u"onboardingReadOnlyText", u"Vos fichiers ne sont jamais modifiés\u00a0: les modifications créent une copie.", ""},
    {u"onboardingNetworkTitle", u"Réseau local uniquement", ""},
    {u"onboardingNetworkText", u"Le réseau ne sert qu’à suivre vos imprimantes, si vous le demandez.", ""},
    {u"onboardingLocalDataTitle", u"Données locales", ""},
    {u"onboardingLocalDataText", u"Le journal d’impression reste dans un fichier sur cet ordinateur.", ""},
    {u"onboardingAfterTitle", u"Après l’impression", ""},
    {u"onboardingAfterSubtitle", u"Gardez une trace et apprenez de chaque échec.", ""},
    {u"onboardingJournalTitle", u"Journal d’impression", ""},
    {u"onboardingJournalText", u"Consignez vos impressions et leur résultat, imprimante par imprimante.", ""},
    {u"onboardingPostMortemTitle", u"Comprendre un échec", ""},
    {u"onboardingPostMortemText", u"Indiquez la hauteur de l’échec\u00a0: Stratavue propose les causes probables.", ""},
    {u"onboardingCompareTitle", u"Comparer deux fichiers", ""},
    {u"onboardingCompareText", u"Mettez deux tranchages côte à côte\u00a0: durée, filament, coût, risques.", ""},
    {u"onboardingReplayWelcomeTitle", u"Revoir cette présentation", ""},
    {u"onboardingReplayWelcomeText", u"Elle reste accessible dans les réglages, onglet Général.", ""},
    {u"onboardingPrevious", u"Précédent", ""},
    {u"onboardingNext", u"Suivant", ""},
    {u"onboardingSkip", u"Passer", ""},
    {u"onboardingStart", u"Commencer", ""},
    {u"onboardingPageOf", u"Page %lld sur %lld", "ii"},
    {u"settingsOnboardingSection", u"Présentation", ""},
    {u"settingsReplayOnboarding", u"Revoir la présentation", ""},
    {u"aboutWindowTitle", u"À propos de %@", "s"},
    {u"aboutCopyright", u"© %@ Orvalent. Tous droits réservés.", "s"},
    {u"aboutVersion", u"Version %@ (build %@)", "ss"},
    {u"aboutSupport", u"Assistance", ""},
    {u"aboutPrivacy", u"Confidentialité", ""},
    {u"helpMenuSupport", u"Assistance Stratavue", ""},
    {u"feedrateSingle", u"%@ mm/s", "s"},
    {u"feedrateRange", u"%@ → %@ mm/s", "ss"},
    {u"metres", u"%@ m", "s"},
    {u"millimetres", u"%@ mm", "s"},
    {u"squareMillimetres", u"%@ mm²", "s"},
    {u"grams", u"%lld g", "i"},
    {u"layerPosition", u"Couche %lld / %lld", "ii"},
    {u"layerCountOne", u"%lld couche", "i"},
    {u"layerCountOther", u"%lld couches", "i"},
    {u"costBreakdown", u"%@ de filament · %@ d’électricité", "ss"},
    {u"durationSeconds", u"%lld s", "i"},
    {u"durationMinutes", u"%lld min", "i"},
    {u"durationHoursMinutes", u"%lld h %@", "is"},
    {u"play", u"Lire", ""},
    {u"pause", u"Pause", ""},
    {u"playPauseHelp", u"Lire ou mettre en pause (barre d’espace)", ""},
    {u"previousLayer", u"Couche précédente", ""},
    {u"nextLayer", u"Couche suivante", ""},
    {u"timelineAccessibilityLabel", u"Position dans l’impression", ""},
    {u"speedAccessibilityLabel", u"Vitesse de lecture", ""},
    {u"targetDurationSection", u"Durée totale de lecture", ""},
    {u"timePosition", u"%@ / %@", "ss"},
    {u"speedMultiplier", u"×%lld", "i"},
    {u"transportSpeed", u"%@ mm/s", "s"},
    {u"goToLayerTitle", u"Aller à la couche", ""},
    {u"goToLayerField", u"Numéro de couche", ""},
    {u"goToLayerConfirm", u"Aller", ""},
    {u"goToLayerRange", u"De %lld à %lld", "ii"},
    {u"colorModeLabel", u"Couleurs", ""},
    {u"colorModeFilament", u"Filament", ""},
    {u"colorModeMovement", u"Type de mouvement", ""},
    {u"filamentColorLabel", u"Couleur du filament", ""},
    {u"colorModeSpeed", u"Vitesse", ""},
    {u"colorModeLayer", u"Couche", ""},
    {u"colorModeSpool", u"Bobine", ""},
    {u"viewpointLabel", u"Point de vue", ""},
    {u"viewIsometric", u"Isométrique", ""},
    {u"viewTop", u"Dessus", ""},
    {u"viewFront", u"Face", ""},
    {u"inspectorAccessibilityLabel", u"Onglets de l’inspecteur", ""},
    {u"tabStudio", u"Studio", ""},
    {u"tabSummary", u"Résumé", ""},
    {u"tabCurrentLayer", u"Couche", ""},
    {u"tabFilters", u"Filtres", ""},
    {u"summarySlicer", u"Trancheur", ""},
    {u"summaryDuration", u"Durée", ""},
    {u"durationComputing", u"calcul de la durée…", ""},
    {u"durationUnavailable", u"durée inconnue", ""},
    {u"durationUnderAMinute", u"moins d’une minute", ""},
    {u"durationFromSlicer", u"estimée par le trancheur", ""},
    {u"durationFromStratavue", u"calculée par Stratavue", ""},
    {u"summaryKinematicDuration", u"Durée recalculée", ""},
    {u"summaryKinematicLeavesOut", u"hors chauffe, palpage et calibrage", ""},
    {u"timeBreakdownTitle", u"Répartition du temps", ""},
    {u"summaryLayers", u"Couches", ""},
    {u"summaryFilament", u"Filament", ""},
    {u"summaryPurge", u"Purge", ""},
    {u"purgeSummary", u"%lld g · %@ %%", "is"},
    {u"summaryDimensions", u"Dimensions", ""},
    {u"summarySegments", u"Segments", ""},
    {u"summaryNoSlicer", u"Trancheur inconnu", ""},
    {u"summaryNoFilament", u"Aucune extrusion", ""},
    {u"summaryNoDimensions", u"Taille inconnue", ""},
    {u"layersWithHeight", u"%lld × %@ mm", "is"},
    {u"layerLabel", u"Couche", ""},
    {u"layerHeightLabel", u"Hauteur", ""},
    {u"layerSpeedLabel", u"Vitesse d’extrusion", ""},
    {u"layerRetractionsLabel", u"Rétractions", ""},
    {u"noLayerSelected", u"Aucune couche sélectionnée.", ""},
    {u"noExtrusionInLayer", u"Aucune extrusion", ""},
    {u"studioFilament", u"Filament", ""},
    {u"studioPlate", u"Plateau", ""},
    {u"studioPrinter", u"Imprimante", ""},
    {u"studioPlateStyle", u"Surface", ""},
    {u"studioBackdrop", u"Arrière-plan", ""},
    {u"studioBackdropColor", u"Couleur de fond", ""},
    {u"backdropNightBlue", u"Bleu nuit", ""},
    {u"backdropSoftBlack", u"Noir doux", ""},
    {u"backdropDeepGreen", u"Vert profond", ""},
    {u"backdropRaspberry", u"Framboise", ""},
    {u"backdropEcru", u"Écru", ""},
    {u"backdropPetrolBlue", u"Bleu pétrole", ""},
    {u"studioLighting", u"Éclairage", ""},
    {u"studioLightingPreset", u"Ambiance", ""},
    {u"studioShadow", u"Ombres", ""},
    {u"plateTexturedPEI", u"PEI texturé", ""},
    {u"plateSmoothPEI", u"PEI lisse", ""},
    {u"plateGlass", u"Verre", ""},
    {u"lightingProductStudio", u"Studio produit", ""},
    {u"lightingSoft", u"Douce", ""},
    {u"lightingDramatic", u"Contrastée", ""},
    {u"plateOverflow", u"L’impression dépasse du plateau de cette imprimante.", ""},
    {u"launchWelcomeWindow", u"Afficher la fenêtre d’accueil", ""},
    {u"launchLastDocument", u"Rouvrir le dernier document", ""},
    {u"settingsPrinter", u"Imprimante", ""},
    {u"settingsAppearance", u"Apparence", ""},
    {u"settingsLaunch", u"Au démarrage", ""},
    {u"settingsPrinterFootnote", u"Imprimante utilisée quand le fichier n’en nomme aucune que Stratavue reconnaît.", ""},
    {u"plateUseDetected", u"Utiliser %@", "s"},
    {u"summaryCost", u"Coût", ""},
    {u"settingsCost", u"Coût", ""},
    {u"settingsCurrency", u"Devise", ""},
    {u"settingsSpoolPrice", u"Prix d’une bobine", ""},
    {u"settingsSpoolWeight", u"Poids d’une bobine (g)", ""},
    {u"settingsEnergyPrice", u"Prix du kWh", ""},
    {u"settingsPrinterPower", u"Puissance de l’imprimante (W)", ""},
    {u"filtersSectionTitle", u"Afficher", ""},
    {u"filterPerimeters", u"Périmètres", ""},
    {u"filterInfill", u"Remplissage", ""},
    {u"filterSupports", u"Supports", ""},
    {u"filterTravels", u"Déplacements", ""},
    {u"filterSkirt", u"Jupe", ""},
    {u"filterPrimeTower", u"Tour de purge", ""},
    {u"filterPlate", u"Plateau", ""},
    {u"cutEnable", u"Coupe", ""},
    {u"cutAxis", u"Axe", ""},
    {u"cutPosition", u"Position", ""},
    {u"cutInvertSide", u"Inverser le côté", ""},
    {u"cutAxisX", u"X", ""},
    {u"cutAxisY", u"Y", ""},
    {u"cutPositionMillimeters", u"%@ mm", "s"},
    {u"meshModeExplanation", u"Ce modèle est découpé en couches simples pour l’aperçu. Tranchez-le pour voir la vraie impression.", ""},
    {u"meshModeOpenGcode", u"Ouvrir le G-code exporté…", ""},
    {u"meshModeSliceIn", u"Trancher dans", ""},
    {u"sliceChooseFolderMessage", u"Choisissez le dossier où votre trancheur exporte le G-code.", ""},
    {u"sliceChooseFolderPrompt", u"Surveiller ce dossier", ""},
    {u"sliceOpen", u"Ouvrir", ""},
    {u"sliceDismiss", u"Ignorer", ""},
    {u"sliceWaiting", u"Tranchage dans %@… le G-code exporté sera proposé ici.", "s"},
    {u"sliceWatchFailed", u"Impossible de surveiller le dossier «\u00a0%@\u00a0»\u00a0: ouvrez le G-code exporté vous-même.", "s"},
    {u"sliceReady", u"«\u00a0%@\u00a0» est prêt.", "s"},
    {u"exportTitle", u"Exporter", ""},
    {u"exportModeVideo", u"Vidéo", ""},
    {u"exportModeCard", u"Carte", ""},
    {u"cardSize", u"Format", ""},
    {u"cardSizeSquare", u"Carré", ""},
    {u"cardSizePortrait", u"Portrait", ""},
    {u"cardExplanation", u"Une image qui résume l’impression, prête à partager.", ""},
    {u"exportAction", u"Exporter…", ""},
    {u"exportPreset", u"Format", ""},
    {u"exportPresetPortrait", u"Portrait", ""},
    {u"exportPresetSquare", u"Carré", ""},
    {u"exportPresetLandscape", u"Paysage", ""},
    {u"exportPresetCustom", u"Personnalisé", ""},
    {u"printerPresetCustom", u"Personnalisé", ""},
    {u"exportFormat", u"Codage", ""},
    {u"exportFormatH264", u"H.264", ""},
    {u"exportFormatHEVC", u"HEVC", ""},
    {u"exportFormatGIF", u"GIF animé", ""},
    {u"exportResolution", u"Résolution", ""},
    {u"exportCameraMotion", u"Caméra", ""},
    {u"exportDuration", u"Durée", ""},
    {u"exportRange", u"Couches", ""},
    {u"exportHideTravels", u"Masquer les déplacements", ""},
    {u"exportBurnOverlay", u"Incruster la couche et le temps", ""},
    {u"exportGifNotice", u"Un GIF est lourd et limité en couleurs\u00a0: préférez la vidéo pour les longues impressions.", ""},
    {u"exportPreparing", u"Préparation…", ""},
    {u"exportFinishing", u"Finalisation…", ""},
    {u"exportRevealInFinder", u"Afficher dans le dossier", ""},
    {u"cameraMotionFixed", u"Fixe", ""},
    {u"exportResolutionValue", u"%lld × %lld", "ii"},
    {u"exportRangeValue", u"%lld → %lld", "ii"},
    {u"cameraMotionOrbit", u"Orbite %lld°", "i"},
    {u"exportRendering", u"Image %lld / %lld", "ii"},
    {u"exportRenderingTimeLeft", u"Image %lld / %lld · reste environ %@", "iis"},
    {u"exportEstimate", u"≈ %@ · rendu %@", "ss"},
    {u"exportRenderMeasuring", u"en cours de mesure…", ""},
    {u"exportFinished", u"%@ est prêt.", "s"},
    {u"exportFailed", u"L’export a échoué (%@).", "s"},
    {u"compareAction", u"Comparer avec…", ""},
    {u"compareWindowTitle", u"Comparaison", ""},
    {u"comparePosition", u"Position", ""},
    {u"compareDelta", u"Écart", ""},
    {u"compareFilamentLength", u"Longueur de filament", ""},
    {u"compareFilamentMass", u"Masse de filament", ""},
    {u"compareHeight", u"Hauteur de l’objet", ""},
    {u"compareLayerHeight", u"Hauteur de couche", ""},
    {u"compareFootprint", u"Emprise au sol", ""},
    {u"compareDifferentObjects", u"Ces deux fichiers semblent décrire des objets différents.", ""},
    {u"compareDurationLeavesOut", u"L’une des durées est recalculée, hors chauffe, palpage et calibrage", ""},
    {u"compareCost", u"Coût", ""},
    {u"compareScore", u"Score", ""},
    {u"compareCritical", u"Risques critiques", ""},
    {u"compareWarnings", u"Avertissements", ""},
    {u"compareAnalysisSection", u"Analyse", ""},
    {u"compareAnalysisRunning", u"Analyse en cours…", ""},
    {u"compareAnalysisFailed", u"L’analyse a échoué.", ""},
    {u"compareScoreValue", u"%lld/100", "i"},
    {u"compareAnalysisNotice", u"%@\u00a0: %@", "ss"},
    {u"warningsTitle", u"Avertissements de lecture", ""},
    {u"warningTruncatedFile", u"Fichier interrompu à la ligne %lld\u00a0: la fin manque.", "i"},
    {u"warningArcsTessellatedOne", u"%lld arc converti en segments droits.", "i"},
    {u"warningArcsTessellatedOther", u"%lld arcs convertis en segments droits.", "i"},
    {u"warningInvalidNumbersOne", u"%lld valeur illisible ignorée, dès la ligne %lld.", "ii"},
    {u"warningInvalidNumbersOther", u"%lld valeurs illisibles ignorées, dès la ligne %lld.", "ii"},
    {u"warningZeroFeedrateOne", u"%lld mouvement sans vitesse déclarée.", "i"},
    {u"warningZeroFeedrateOther", u"%lld mouvements sans vitesse déclarée.", "i"},
    {u"warningUnsupportedArcPlane", u"Plan d’arc %@ non pris en charge\u00a0: arcs projetés en XY.", "s"},
    {u"warningDegenerateTrianglesOne", u"%lld triangle dégénéré ignoré.", "i"},
    {u"warningDegenerateTrianglesOther", u"%lld triangles dégénérés ignorés.", "i"},
    {u"warningMultiplePlates", u"L’archive contient %lld plateaux\u00a0: seul le premier est rejoué.", "i"},
    {u"warningSegmentLimitReached", u"Fichier trop volumineux\u00a0: lecture arrêtée après %lld segments, la fin de l’impression n’est pas affichée.", "i"},
    {u"warningLayerDetectionFellBackToZ", u"Aucun marqueur de couche\u00a0: les couches sont déduites de la hauteur Z.", ""},
    {u"warningSpiralVaseDetected", u"Mode vase spirale\u00a0: la hauteur monte en continu, les couches sont approximatives.", ""},
    {u"warningNoFeedrateDeclared", u"Aucune vitesse déclarée avant les premiers mouvements\u00a0: la durée est estimée.", ""},
    {u"warningRelativeExtrusionAssumed", u"Les valeurs d’extrusion sont relatives sans le M83 qui les annonce (la macro de démarrage de l’imprimante le règle sans doute)\u00a0: elles sont lues comme relatives.", ""},
    {u"warningNoExtrusionCommanded", u"Ce fichier ne commande aucune extrusion\u00a0: ce n’est pas une impression 3D à filament (gravure laser, fraisage…), rien n’y est déposé.", ""},
    {u"warningNoExtrusion", u"L’impression ne dépose presque pas de filament\u00a0: ses valeurs d’extrusion sont sans doute relatives, sans le M83 qui les annonce.", ""},
    {u"errorCorruptArchive", u"L’archive est endommagée et ne peut pas être lue.", ""},
    {u"errorMalformedSTL", u"Ce fichier STL est mal formé.", ""},
    {u"errorMalformed3MF", u"Le modèle de ce fichier 3MF est mal formé.", ""},
    {u"errorMalformed3MFNoTriangles", u"Le modèle de ce fichier 3MF ne contient aucun triangle à afficher.", ""},
    {u"errorArchiveLimit", u"Ce fichier dépasse une limite de lecture de Stratavue.", ""},
    {u"errorArchiveLimitTooManyEntries", u"L’archive contient plus de %lld fichiers, la limite de lecture de Stratavue.", "i"},
    {u"errorArchiveLimitNameTooLong", u"Un nom de fichier de l’archive dépasse %lld octets, la limite de lecture de Stratavue.", "i"},
    {u"errorArchiveLimitEntryTooLarge", u"Un fichier de l’archive dépasse %lld Mio une fois décompressé, la limite de lecture de Stratavue.", "i"},
    {u"errorArchiveLimitArchiveTooLarge", u"Le contenu décompressé de l’archive dépasse %lld Mio, la limite de lecture de Stratavue.", "i"},
    {u"errorArchiveLimitTooManyTriangles", u"Le modèle 3MF compte plus de %lld triangles, la limite de lecture de Stratavue.", "i"},
    {u"errorArchiveLimitTooManyVertices", u"Le modèle 3MF compte plus de %lld sommets, la limite de lecture de Stratavue.", "i"},
    {u"errorArchiveLimitTokenTooLarge", u"Un élément du modèle 3MF dépasse %lld Mio, la limite de lecture de Stratavue.", "i"},
    {u"errorArchiveLimitTooComplex", u"Le modèle 3MF place trop de copies de ses objets, au-delà de la limite de lecture de Stratavue.", ""},
    {u"errorArchiveLimitComponentDepth", u"Le modèle 3MF imbrique ses composants sur plus de %lld niveaux, la limite de lecture de Stratavue.", "i"},
    {u"errorUnreadable", u"Fichier illisible\u00a0: %@", "s"},
    {u"fileReadFailure", u"%@ (%@)", "ss"},
    {u"fileReadCorruptFile", u"ce n’est pas un fichier ordinaire", ""},
    {u"fileReadNoSuchFile", u"il n’existe pas ou plus à cet endroit", ""},
    {u"fileReadNoPermission", u"vous n’avez pas le droit de le lire", ""},
    {u"fileReadUnknown", u"le système n’a pas pu le lire", ""},
    {u"errorEmptyFile", u"Le fichier est vide.", ""},
    {u"errorNotTextGcode", u"Ce fichier n’est pas du G-code texte.", ""},
    {u"errorCompressedBambuArchive", u"Ce fichier contient du G-code compressé (binaire), que Stratavue ne lit pas. Exportez le G-code en texte.", ""},
    {u"errorNoPrintableMoves", u"Le fichier ne contient aucun mouvement imprimable.", ""},
    {u"errorBinaryGcode", u"Ce fichier est du G-code binaire, que Stratavue ne lit pas. Exportez-le en G-code texte.", ""},
    {u"errorBinaryGcodeBgcode", u"Ce fichier est du G-code binaire de PrusaSlicer (.bgcode), que Stratavue ne lit pas. Exportez-le en G-code texte\u00a0: dans PrusaSlicer, Réglages de l’imprimante › Général › Firmware, décochez «\u00a0Supports binary G-code\u00a0», puis exportez de nouveau.", ""},
    {u"errorBinaryGcodeGx", u"Ce fichier est un fichier .gx de FlashPrint (du G-code précédé d’un en-tête binaire et d’une vignette), que Stratavue ne lit pas. Exportez-le en G-code texte depuis FlashPrint.", ""},
    {u"failureTitle", u"Ouverture impossible", ""},
    {u"openAnotherFile", u"Ouvrir un autre fichier…", ""},
    {u"welcomeWindowTitle", u"Bienvenue dans Stratavue", ""},
    {u"dropZoneTitle", u"Déposez un fichier ici", ""},
    {u"dropZoneFormats", u"G-code (.gcode, .gco, .g), 3MF ou STL", ""},
    {u"openFile", u"Ouvrir un fichier…", ""},
    {u"tryExample", u"Essayer un exemple", ""},
    {u"exampleCube", u"Cube de calibration", ""},
    {u"exampleTower", u"Tour de température", ""},
    {u"exampleVase", u"Vase spirale", ""},
    {u"exampleCase", u"Boîtier", ""},
    {u"exampleEntry", u"%@ — %@", "ss"},
    {u"recentDocuments", u"Documents récents", ""},
    {u"noRecentDocuments", u"Aucun document récent", ""},
    // Welcome window: a failed open, and how long ago a recent document changed.
    {u"welcomeOpenFailed", u"ouverture impossible (%@)\u00a0: %@", "ss"},
    {u"welcomeFileGone", u"«\u00a0%@\u00a0» n’est plus à cet endroit\u00a0: il a été déplacé, renommé ou supprimé.", "s"},
    {u"recentRemove", u"Retirer de la liste", ""},
    {u"relativeNow", u"maintenant", ""},
    {u"relativePast", u"il y a %@", "s"},
    {u"relativeFuture", u"dans %@", "s"},
    {u"relativeSecond", u"%lld seconde", "i"},
    {u"relativeSeconds", u"%lld secondes", "i"},
    {u"relativeMinute", u"%lld minute", "i"},
    {u"relativeMinutes", u"%lld minutes", "i"},
    {u"relativeHour", u"%lld heure", "i"},
    {u"relativeHours", u"%lld heures", "i"},
    {u"relativeDay", u"%lld jour", "i"},
    {u"relativeDays", u"%lld jours", "i"},
    {u"relativeWeek", u"%lld semaine", "i"},
    {u"relativeWeeks", u"%lld semaines", "i"},
    {u"relativeMonths", u"%lld mois", "i"},
    {u"relativeYear", u"%lld an", "i"},
    {u"relativeYears", u"%lld ans", "i"},
    {u"relativeYesterday", u"hier", ""},
    {u"relativeDayBeforeYesterday", u"avant-hier", ""},
    {u"relativeTomorrow", u"demain", ""},
    {u"relativeDayAfterTomorrow", u"après-demain", ""},
    {u"relativeLastWeek", u"la semaine dernière", ""},
    {u"relativeNextWeek", u"la semaine prochaine", ""},
    {u"relativeLastMonth", u"le mois dernier", ""},
    {u"relativeNextMonth", u"le mois prochain", ""},
    {u"relativeLastYear", u"l’année dernière", ""},
    {u"relativeNextYear", u"l’année prochaine", ""},
    {u"loadingReading", u"Lecture du fichier…", ""},
    {u"loadingAccessibilityLabel", u"Chargement", ""},
    {u"loadingSlicer", u"Fichier %@", "s"},
    {u"loadingSegments", u"Analyse… %@ segments", "s"},
    {u"loadingLayers", u"Couche %lld · %@ segments", "is"},
    {u"sceneNavigationHint", u"Faites glisser pour tourner, pincez ou utilisez la molette pour zoomer.", ""},
    {u"sceneAccessibilityLabel", u"Vue 3D de l’impression", ""},
    {u"severityInfo", u"Info", ""},
    {u"severityWarning", u"Avertissement", ""},
    {u"severityCritical", u"Critique", ""},
    // Player toolbar customisation
    {u"toolbarInspectorItem", u"Inspecteur", ""},
    {u"dimensions", u"%@ × %@ × %@ mm", "sss"},
    {u"durationWithShare", u"%@ · %@ %%", "ss"},
    {u"filamentSummary", u"%@ m · %lld g %@", "sis"},
    {u"filamentSummaryWithoutMaterial", u"%@ m · %lld g", "si"},
    {u"gcodeLineStatus", u"ligne %@ / %@ · couche %lld", "ssi"},
    {u"hoverLayer", u"Couche %lld/%lld · Z %@ mm", "iis"},
    {u"journalStatsPrints", u"%@ · %@ (%@)", "sss"},
    {u"journalStatsPrintCountOne", u"%lld impression", "i"},
    {u"journalStatsPrintCountOther", u"%lld impressions", "i"},
    {u"journalStatsFailureCountOne", u"%lld échec", "i"},
    {u"journalStatsFailureCountOther", u"%lld échecs", "i"},
    {u"overlayLayerAndTime", u"Couche %lld/%lld · %@", "iis"},
    {u"overlayLayer", u"Couche %lld/%lld", "ii"},
    {u"reportSubtitleOne", u"%lld couche · profil %@ · %@", "iss"},
    {u"reportSubtitleOther", u"%lld couches · profil %@ · %@", "iss"},
    {u"riskAgainstMedian", u"%@ pour une médiane de %@", "ss"},
    {u"riskAgainstThreshold", u"%@ pour un seuil de %@", "ss"},
    // Launch and desktop.
    {u"launchNeedsDisplay", u"stratavue\u00a0: aucun écran graphique n’est disponible (DISPLAY et WAYLAND_DISPLAY sont vides)\u202f; lancez Stratavue depuis une session de bureau.", ""},
    {u"launchOptionOpen", u"Affiche la fenêtre d’ouverture de fichiers.", ""},
    {u"launchOptionFiles", u"Fichiers d’impression à ouvrir.", ""},
    {u"launchOptionHelp", u"Affiche cette aide.", ""},
    {u"launchOptionVersion", u"Affiche la version.", ""},
    {u"launchFilesArgument", u"fichiers", ""},
    {u"launchFilesSyntax", u"[FICHIER…]", ""},
    {u"launchArgumentEmpty", u"stratavue\u00a0: argument vide ignoré, il ne nomme aucun fichier.", ""},
    {u"launchArgumentMissing", u"stratavue\u00a0: fichier introuvable, ignoré\u00a0: %@", "s"},
    {u"launchArgumentUnreadable", u"stratavue\u00a0: fichier illisible, ignoré\u00a0: %@", "s"},
    {u"launchArgumentNotFile", u"stratavue\u00a0: ce n’est pas un fichier, ignoré\u00a0: %@", "s"},
    {u"launchInstanceUnreachable", u"stratavue\u00a0: Stratavue est déjà ouvert mais ne répond pas.", ""},
    {u"printFilesFilter", u"Fichiers d’impression (%@)", "s"},
    // File dialogs: the type column.
    {u"fileTypeFolder", u"Dossier", ""},
    {u"fileTypeOther", u"Fichier", ""},
    {u"fileTypeGcode", u"Fichier G-code", ""},
    {u"fileTypeSTL", u"Modèle STL", ""},
    {u"fileType3MF", u"Projet 3MF", ""},
    {u"fileTypePNG", u"Image PNG", ""},
    {u"fileTypeGIF", u"Animation GIF", ""},
    {u"fileTypeMP4", u"Vidéo MP4", ""},
    {u"fileTypePDF", u"Document PDF", ""},
    {u"fileDialogFilter", u"%@ (%@)", "ss"},
    // The subcommands that work without a window.
    {u"commandSummarizeTitle", u"Résumer une impression", ""},
    {u"commandCardTitle", u"Créer une carte de partage", ""},
    {u"commandFileArgument", u"Fichier d’impression à lire\u00a0: G-code, 3MF ou STL.", ""},
    {u"commandHelpOption", u"Affiche cette aide.", ""},
    {u"cardSizeTypeTitle", u"Format de carte", ""},
    {u"cardSizeSquareChoice", u"Carrée", ""},
    {u"cardSizePortraitChoice", u"Verticale", ""},
    {u"commandSubcommandsHelp", u"Sous-commandes, sans fenêtre ni écran\u00a0:\n  summarize FICHIER\u00a0: %@\n  card FICHIER [--size square|portrait] [--output SORTIE.png]\u00a0: %@\n    --size\u00a0: %@\nL’aide d’une sous-commande\u00a0: stratavue SOUS-COMMANDE --help", "sss"},
    {u"commandSizeOption", u"%@\u00a0: square (%@) ou portrait (%@)\u202f; square par défaut.", "sss"},
    {u"commandOutputOption", u"Fichier PNG à écrire. Par défaut, le nom du fichier d’impression suivi de .png, dans le dossier temporaire du système.", ""},
    {u"commandOneFile", u"stratavue %@\u00a0: indiquez un seul fichier (stratavue %@ --help).", "ss"},
    {u"commandBadArguments", u"stratavue %@\u00a0: %@", "ss"},
    {u"commandSizeUnknown", u"stratavue card\u00a0: format de carte inconnu\u00a0: %@ (square ou portrait).", "s"},
    {u"commandFileMissing", u"stratavue\u00a0: fichier introuvable\u00a0: %@", "s"},
    {u"commandFileNotRegular", u"stratavue\u00a0: ce n’est pas un fichier ordinaire\u00a0: %@", "s"},
    {u"commandFileUnreadable", u"stratavue\u00a0: fichier illisible\u00a0: %@", "s"},
    {u"commandReadFailed", u"stratavue\u00a0: lecture impossible de %@ (%@)", "ss"},
    {u"commandCardFailed", u"stratavue\u00a0: la carte de partage de %@ n’a pas pu être créée (%@)", "ss"},
    {u"commandCardNameTaken", u"stratavue\u00a0: %@ existe déjà et n’est pas à vous\u202f; choisissez un autre fichier avec --output.", "s"},
    // Why a file gave no card: the causes named inside the lines above.
    {u"commandOutOfMemory", u"mémoire insuffisante", ""},
    {u"commandModelTooComplex", u"modèle trop complexe", ""},
    {u"commandTookTooLong", u"délai de %lld\u00a0s dépassé", "i"},
    {u"commandDrawingInterrupted", u"le dessin s’est interrompu (signal %lld)", "i"},
    {u"linkOpenFailedTitle", u"Impossible d’ouvrir le lien", ""},
    {u"linkOpenFailedText", u"Aucun navigateur n’a pu ouvrir cette adresse. Copiez-la pour l’ouvrir vous-même\u00a0:", ""},
    // Replay and risk measures: units of the measured values of risks.
    {u"measureDegrees", u"%@°", "s"},
    {u"measureAtLeast", u"%@ ou plus", "s"},
    {u"measureSpeed", u"%@ mm/s", "s"},
    {u"measureFlow", u"%@ mm³/s", "s"},
    {u"measureMinutes", u"%lld min", "i"},
    {u"measureSeconds", u"%lld s", "i"},
    // Analysis tab and risk report: why a report could not be written.
    {u"reportFileNotCreated", u"Le fichier PDF n’a pas pu être créé à cet emplacement.", ""},
    {u"reportFileNotWritten", u"Le fichier PDF n’a pas pu être écrit jusqu’au bout.", ""},
    {u"reportFailedUnexpected", u"Le rapport n’a pas pu être préparé à cause d’une erreur inattendue.", ""},
    {u"reportSnapshotFailed", u"L’aperçu 3D de l’impression n’a pas pu être dessiné (OpenGL indisponible).", ""},
    // Document window: title.
    {u"documentWindowTitle", u"%@ — %@", "ss"},
    {u"menuView", u"&Affichage", ""},
    // Journal: the undo and redo of a deletion, before the command's name ("Annuler Supprimer").
    {u"menuUndo", u"Annuler", ""},
    {u"menuRedo", u"Rétablir", ""},
    // Writing files: the cause of a failed write, as the system reports it.
    {u"fileWriteNoSpace", u"plus d’espace disque", ""},
    {u"fileWriteQuotaExceeded", u"quota disque dépassé", ""},
    {u"fileWriteReadOnly", u"dossier en lecture seule", ""},
    {u"fileWriteAccessDenied", u"accès refusé", ""},
    {u"fileWriteFolderMissing", u"dossier introuvable", ""},
    {u"fileWriteDestinationIsFolder", u"un dossier porte déjà ce nom", ""},
    {u"fileWriteNotRegularFile", u"la destination n’est pas un fichier ordinaire", ""},
    {u"fileWriteAlreadyExists", u"un fichier porte déjà ce nom", ""},
    {u"fileWriteFileTooLarge", u"fichier trop volumineux pour ce système", ""},
    {u"fileWriteNameTooLong", u"nom de fichier trop long", ""},
    {u"fileWriteInputOutput", u"erreur d’entrée-sortie du disque", ""},
    {u"fileWriteDestinationIsSource", u"la destination est le fichier d’origine lui-même", ""},
    {u"fileWriteOther", u"erreur système %lld", "i"},
    {u"exportWriteFailed", u"L’export n’a pas pu être écrit\u00a0: %@.", "s"},
    {u"reportCreateFailed", u"Le fichier PDF n’a pas pu être créé à cet emplacement\u00a0: %@.", "s"},
    {u"reportWriteFailed", u"Le fichier PDF n’a pas pu être écrit\u00a0: %@.", "s"},
    // Journal window: a damaged journal set aside, and a save that failed.
    {u"journalSetAside", u"Le journal contenait des entrées illisibles\u00a0: le fichier d’origine a été mis de côté dans «\u00a0%@\u00a0». Les entrées lisibles sont conservées.", "s"},
    {u"journalSaveFailed", u"Le journal n’a pas pu être enregistré (%@). Les entrées restent en mémoire\u00a0; un nouvel essai aura lieu à la prochaine modification.", "s"},
    {u"journalTooLong", u"Le journal était trop long pour être lu en entier\u00a0: seules ses premières entrées (%@ au plus) ont été chargées. Le fichier d’origine a été mis de côté dans «\u00a0%@\u00a0».", "ss"},
    {u"journalHeldElsewhere", u"Une autre instance de Stratavue tient ce journal\u00a0: les impressions consignées ou supprimées ici ne seront pas enregistrées.", ""},
    {u"journalLockUnavailable", u"Le verrou du journal «\u00a0%@\u00a0» ne peut pas être pris (%@)\u00a0: les impressions consignées ou supprimées ici ne seront pas enregistrées.", "ss"},
    // Settings: a settings file that could not be read cleanly.
    {u"settingsFileSetAsideTitle", u"Réglages en partie illisibles", ""},
    {u"settingsFileSetAside", u"Le fichier de réglages n’a pas pu être lu entièrement. Une copie en a été mise de côté dans «\u00a0%@\u00a0»\u00a0; les réglages illisibles reprennent leur valeur par défaut.", "s"},
    {u"settingsFileNotSetAside", u"Le fichier de réglages n’a pas pu être lu entièrement, et sa copie n’a pas pu être faite (%@)\u00a0; les réglages illisibles reprennent leur valeur par défaut.", "s"},
    // Settings: something at the settings file's name that is not a file.
    {u"settingsFileNotAFileTitle", u"Réglages illisibles", ""},
    {u"settingsFileNotAFile", u"«\u00a0%@\u00a0» n’est pas un fichier ordinaire\u00a0: il est laissé tel quel. Stratavue démarre avec les réglages par défaut, et les changements faits d’ici la fermeture ne seront pas enregistrés.", "s"},
};
// clang-format on

const Entry* find(QStringView key)
{
    // Built on the first lookup and kept until the program ends. The language runs this
    // initialisation once even if several threads arrive together, and afterwards the hash is only
    // read. Its keys are views into the table's string literals and its values point into the
    // constant array, so nothing is copied and neither can dangle.
    static const QHash<QStringView, const Entry*> index = [] {
        QHash<QStringView, const Entry*> byKey;
        for (const Entry& entry : entries) {
            // Inserting under a key that is already present replaces the earlier pointer: if two
            // rows carry the same key, the later row is the one shown and the earlier one can no
            // longer be reached by lookup.
            byKey.insert(entry.key, &entry);
        }
        return byKey;
    }();
    // The hash compares characters, not addresses, so a key assembled at run time finds the same
    // row as a literal. An unknown key gives null, which both `text` overloads must test before
    // they read the entry.
    return index.value(key, nullptr);
}

// Builds a table key in camel case from a family prefix and a code name: "errorArchiveLimit" and
// "tooManyEntries" give "errorArchiveLimitTooManyEntries". This ties the spelling of code names to
// the table: renaming an enumerator's word without renaming its row makes the raw key appear on
// screen.
QString withRaisedInitial(QStringView prefix, QStringView name)
{
    // The key is an owned copy because it has to grow. Callers pass temporaries as `name`, which
    // is fine since the views are not used after the return.
    QString key = prefix.toString();
    // Taking the first character and slicing after it both need at least one character. An empty
    // name skips them and yields the bare prefix, which then looks up the family's general row if
    // there is one.
    if (!name.isEmpty()) {
        // Only the first UTF-16 unit is raised and the rest keeps its case, so "componentDepth"
        // becomes "ComponentDepth" and keeps its inner capital. `toUpper` does not follow the
        // user's locale, which matters here: a Turkish locale must not turn "i" into a dotted
        // capital and miss the row.
        key += name.first(1).toString().toUpper();
        key += name.sliced(1);
    }
    return key;
}

} // namespace

// A view of the whole table in source order, without a copy. It stays valid for the life of the
// program because the array is static. Duplicate rows would both be visible here, whereas lookup
// by key returns only the later one.
std::span<const Entry> table() { return entries; }

// Returns the row's text untouched, without passing it through `fill`. It therefore suits rows
// with no marks: a pattern such as "%lld g · %@ %%" would come out with its marks and its doubled
// percent sign still in it.
QString text(QStringView key)
{
    const Entry* entry = find(key);
    // An unknown key is returned as the text itself. The interface then shows a readable word such
    // as "menuFoo" instead of a blank label, and no caller has to handle a failed lookup.
    return entry ? entry->french.toString() : key.toString();
}

// Looks up the pattern and fills it. The arguments must follow the order of the marks and have
// their type: an integer for "%lld", a string for "%@". In the table the third column spells that
// order, "i" for an integer and "s" for a string, but nothing here checks the arguments against
// it; `fill` goes by the pattern alone.
QString text(QStringView key, std::initializer_list<Argument> arguments)
{
    const Entry* entry = find(key);
    // An unknown key is used as its own pattern. Having no percent sign, it comes out unchanged
    // and the arguments are dropped, which matches what the overload without arguments does.
    return fill(entry ? entry->french : key, arguments);
}

// Picks between the "One" and "Other" rows of a key, then fills the chosen one. The base key has
// no row of its own in such a pair, so calling `text` with it would show the key. The count only
// selects the form: a caller that wants the number in the sentence must also list it in
// `arguments`.
QString plural(QStringView key, std::int64_t count, std::initializer_list<Argument> arguments)
{
    // French uses the singular for zero as well as for one, unlike English: 0 gives "0 couche", 1
    // gives "1 couche" and 2 gives "2 couches". Minus one is treated like one, while -2 takes the
    // plural.
    const bool singular = count == 0 || count == 1 || count == -1;
    // The suffix is added to a temporary string that lives until the call has returned, long
    // enough for the view `text` takes of it. Both rows of a pair need the same marks in the same
    // order as `arguments`, unless one leaves out trailing marks: leftover arguments are ignored.
    return text(key.toString() + (singular ? QStringLiteral("One") : QStringLiteral("Other")), arguments);
}

// Walks the pattern once from left to right and appends to a separate result. Inserted values are
// not scanned again, so a file named "a%@b" put into "%@ (%@)" with the reason "r" gives "a%@b
// (r)"; replacing marks one after the other in the same string would have put the reason inside
// the file name.
QString fill(QStringView pattern, std::initializer_list<Argument> arguments)
{
    // These two marks and the doubled percent sign are the whole pattern language. There are no
    // positions, widths or precisions, so a translation cannot reorder its arguments, and decimals
    // or padding have to arrive as ready-made text.
    static constexpr QStringView integerMark = u"%lld";
    static constexpr QStringView textMark = u"%@";
    QString result;
    // The extra room is only a guess that spares some reallocations for short arguments. Longer
    // values make the string grow as usual, so the figure has no effect on the result.
    result.reserve(pattern.size() + 16);
    // One cursor serves both kinds of mark, so arguments are consumed in reading order whatever
    // their type. For "Couche %lld · %@ segments" the list must be the layer number, then the
    // segment text.
    const Argument* next = arguments.begin();
    qsizetype i = 0;
    while (i < pattern.size()) {
        // The loop works on UTF-16 units. That cannot split a character outside the basic plane,
        // because the units of a surrogate pair never equal the percent sign and are copied one
        // after the other.
        const QChar c = pattern[i];
        if (c != u'%') {
            result += c;
            ++i;
            continue;
        }
        const QStringView rest = pattern.sliced(i);
        // A doubled percent sign stands for a single one and uses no argument: "%lld %%" with 42
        // becomes "42 %". Both characters are skipped together, so in "%%@" the remaining "@" is
        // plain text and the result reads "%@".
        if (rest.startsWith(u"%%")) {
            result += u'%';
            i += 2;
        } else if (rest.startsWith(integerMark)) {
            // The test for the end of the list has to come before the type test, which reads the
            // argument. The type test in turn guards `std::get`, which would throw on the other
            // alternative.
            if (next != arguments.end() && std::holds_alternative<std::int64_t>(next->value)) {
                // The number is written with plain digits and no grouping, whatever the locale:
                // 1234567 gives "1234567". Callers that want grouped figures format them first and
                // use a "%@" mark, as the segment counts in the loading texts do.
                result += QString::number(std::get<std::int64_t>(next->value));
                ++next;
            } else {
                // With no argument left, or one of the wrong type, the mark stays visible in the
                // sentence and the cursor does not move. The same argument is then offered to the
                // next mark: "%lld g · %@" with the single text "a" gives "%lld g · a".
                result += integerMark;
            }
            // The pattern moves past the mark whether or not a value was inserted. Without this
            // step an unmatched mark would be read again for ever and the loop would not end.
            i += integerMark.size();
        } else if (rest.startsWith(textMark)) {
            // Mirrors the integer case for text. An integer is not converted to satisfy this mark,
            // so passing a number where the pattern wants "%@" leaves "%@" on screen.
            if (next != arguments.end() && std::holds_alternative<QString>(next->value)) {
                result += std::get<QString>(next->value);
                ++next;
            } else {
                result += textMark;
            }
            i += textMark.size();
        } else {
            // A percent sign that begins none of the known marks is kept as an ordinary character,
            // and only that one character is consumed, so whatever follows it is examined
            // normally. "50 % de" comes out unchanged.
            result += c;
            ++i;
        }
    }
    return result;
}

// The order of this list carries meaning. Its first code is the currency used until another is
// chosen, and the stored choice is a position in it, so inserting or moving a code changes what a
// given position means. The position lives in memory only in this file; `setMoneyCurrency` takes
// the code itself.
const QStringList& offeredCurrencies()
{
    // Built once on first use and constant afterwards, so the returned reference stays valid until
    // the program shuts down, and threads that write amounts can read it at the same time.
    static const QStringList codes{QStringLiteral("EUR"), QStringLiteral("CHF"), QStringLiteral("GBP"),
                                   QStringLiteral("USD"), QStringLiteral("CAD"), QStringLiteral("JPY")};
    return codes;
}

// Finds the sign to print for a currency code in three steps: the locale's own symbol if this is
// the locale's currency, then the short table of signs, and finally the code itself. It therefore
// gives some text for every non-empty code, including codes that are not in the offered list.
QString currencySymbol(const QString& currency, const QLocale& locale)
{
    // Home currencies come first because readers expect their local sign: in a Canadian locale CAD
    // is written the way that locale writes it, while a reader in France gets the longer sign from
    // the table, which sets it apart from the US dollar.
    if (locale.currencySymbol(QLocale::CurrencyIsoCode) == currency)
        return locale.currencySymbol(QLocale::CurrencySymbol);
    // Code and sign are pointers to string literals, so the array can be a compile-time constant
    // and is not rebuilt on each call. Both are zero-terminated, which the conversions below rely
    // on to find their end.
    struct Sign {
        const char* code;
        const char16_t* sign;
    };
    // CHF is offered but has no row, because it is written by its code: outside a locale whose own
    // currency it is, it falls through to the last return. The no-break space in the Canadian sign
    // keeps its two parts on one line.
    static constexpr Sign signs[] = {{"EUR", u"€"}, {"GBP", u"£"}, {"USD", u"$"}, {"CAD", u"$\u00a0CA"}, {"JPY", u"¥"}};
    for (const Sign& sign : signs) {
        // The codes are plain ASCII, so the comparison is exact and depends on case: "eur" matches
        // nothing and would be printed as "eur".
        if (currency == QLatin1String(sign.code))
            return QString::fromUtf16(sign.sign);
    }
    // Returning the code keeps an amount readable when no sign is known. An empty sign would leave
    // a number with nothing to tell its currency.
    return currency;
}

namespace {

// An index into offeredCurrencies(): amounts may be written on worker threads (cards, reports).
std::atomic<int> chosenCurrency{0};

} // namespace

// Reads the chosen position once and returns the code by value, so a change made by another thread
// in the meantime cannot alter the result. Before any choice the position is 0, which gives "EUR".
// A position outside the list would also give the first code instead of failing.
QString moneyCurrency() { return offeredCurrencies().value(chosenCurrency.load(), offeredCurrencies().front()); }

// Changes the currency used by later calls of `money` that do not name one. Texts already produced
// keep their old sign, so whatever shows amounts has to be written again after a change.
void setMoneyCurrency(const QString& currency)
{
    // The search is an exact, case-sensitive match and gives -1 for a code that is not offered.
    const auto index = offeredCurrencies().indexOf(currency);
    // An unknown or empty code is ignored and the previous choice stays. The check also keeps -1
    // out of the shared index, so what it holds is always a position that existed in the list.
    if (index >= 0)
        chosenCurrency.store(int(index));
}

// Uses the currency chosen at the moment of the call. A document that writes several amounts while
// the choice may change can read `moneyCurrency` once and pass that to the other overload, so that
// all its amounts carry the same sign.
QString money(double amount, const QLocale& locale) { return money(amount, moneyCurrency(), locale); }

// Only writes the amount; nothing is converted between currencies. The locale decides the decimal
// separator, the grouping, the number of decimals and the side the sign stands on, while
// `currency` decides only the sign.
QString money(double amount, const QString& currency, const QLocale& locale)
{
    // The sign is passed explicitly because `toCurrencyString` would otherwise use the locale's
    // own: without it, an amount in dollars shown in a French locale would be marked with a euro
    // sign.
    return locale.toCurrencyString(amount, currencySymbol(currency, locale));
}

// Qt file dialogs take the patterns of a filter from between its parentheses, so the row must keep
// the form "label (%@)". With "*.stl *.3mf" as `patterns`, the dialog shows the label and lists
// the files that match either one.
QString printFilesFilter(const QString& patterns) { return text(u"printFilesFilter", {patterns}); }

// Gives only a fragment in lower case, "pause (X)" for a command X. It is meant to stand inside a
// longer text, such as the row that says before which layer the action comes.
QString layerEditPause(const QString& pauseCommand) { return text(u"layerEditPause", {pauseCommand}); }

// Returns a cause in lower case and without a full stop, to be placed inside a sentence: "plus
// d’espace disque" becomes the end of "L’export n’a pas pu être écrit : plus d’espace disque." A
// new row in this family should keep that form, or the sentences around it will read wrongly.
QString fileWriteCause(const FileWriteError& error)
{
    // The code `other` is handled first because its row needs the system's error number. Through
    // the general path its text would appear with the "%lld" mark still in it.
    if (error.code() == FileWriteError::Code::other)
        return text(u"fileWriteOther", {error.systemError()});
    // Every remaining code finds its row by name: one whose name is "noSpace" reads
    // "fileWriteNoSpace". Adding a code therefore needs a row with the matching name and no marks,
    // since nothing is filled in here.
    return text(withRaisedInitial(u"fileWrite", QString::fromLatin1(error.codeName())));
}

QString aboutWindowTitle(const QString& applicationName) { return text(u"aboutWindowTitle", {applicationName}); }

// The value arrives already formatted, with its decimals and separator chosen by the caller, and
// only the unit is added: "12,5" gives "12,5 mm/s". The other measures that take a string work the
// same way.
QString feedrateSingle(const QString& value) { return text(u"feedrateSingle", {value}); }

QString squareMillimetres(const QString& value) { return text(u"squareMillimetres", {value}); }

// Takes whole grams, so the caller decides how to round. The unit is an abbreviation that does not
// vary with the number, which is why no plural pair is needed: 0, 1 and 250 share one row.
QString grams(std::int64_t grams) { return text(u"grams", {grams}); }

QString millimetres(const QString& value) { return text(u"millimetres", {value}); }

// Both numbers are printed as given. A caller that holds a layer index counted from 0 has to add
// one first: passing 0 and 120 would read "Couche 0 / 120". The insertion errors further down
// differ, because they do that addition themselves.
QString layerPosition(std::int64_t layer, std::int64_t layerCount)
{
    return text(u"layerPosition", {layer, layerCount});
}

// Does not split long values: 90 gives "90 s", not a minute and a half. The choice between
// seconds, minutes and hours belongs to the caller.
QString durationSeconds(std::int64_t seconds) { return text(u"durationSeconds", {seconds}); }

// Handles whole multiples only, so 4 gives "×4". A fractional speed would need another row with a
// text mark, because the integer mark has no decimals.
QString speedMultiplier(std::int64_t multiplier) { return text(u"speedMultiplier", {multiplier}); }

// The hours are a number but the minutes are text, so that the caller can pad them: 2 and "05"
// give "2 h 05". An integer mark would print "2 h 5", which is easily misread. Minutes of 60 or
// more are not carried into the hours.
QString durationHoursMinutes(std::int64_t hours, const QString& minutes)
{
    return text(u"durationHoursMinutes", {hours, minutes});
}

// Like the seconds, the minutes are not carried over: 90 gives "90 min".
QString durationMinutes(std::int64_t minutes) { return text(u"durationMinutes", {minutes}); }

// The count is passed twice for two purposes: the first chooses the singular or plural row, the
// second fills the mark. So 1 gives "1 couche" and 12 gives "12 couches"; leaving out the second
// would print "%lld couches".
QString layerCount(std::int64_t layerCount) { return plural(u"layerCount", layerCount, {layerCount}); }

// The height is text because it has decimals: 120 and "0,2" give "120 × 0,2 mm". The count is not
// multiplied by the height here; the two are only set side by side.
QString layersWithHeight(std::int64_t layerCount, const QString& height)
{
    return text(u"layersWithHeight", {layerCount, height});
}

// The percentage comes as text without its sign, which the pattern supplies through a doubled
// percent: 12 and "3,5" give "12 g · 3,5 %". A caller that adds the sign itself would show it
// twice.
QString purgeSummary(std::int64_t grams, const QString& percent) { return text(u"purgeSummary", {grams, percent}); }

// All three marks are text, so swapped arguments would not leave a visible mark behind as a type
// mismatch does; the order x, y, z has to be kept by hand. The unit is written once, after the
// last value.
QString dimensions(const QString& x, const QString& y, const QString& z) { return text(u"dimensions", {x, y, z}); }

// The length comes first, then the mass, then the material: "3,2", 10 and "PLA" give "3,2 m · 10 g
// PLA". Use it only when the material is known, because an empty one would leave a space at the
// end of the text.
QString filamentSummary(const QString& metres, std::int64_t grams, const QString& material)
{
    return text(u"filamentSummary", {metres, grams, material});
}

// Has its own row, without the material and the space before it. A caller chooses between the two
// forms; nothing here switches from one to the other when a material is empty.
QString filamentSummaryWithoutMaterial(const QString& metres, std::int64_t grams)
{
    return text(u"filamentSummaryWithoutMaterial", {metres, grams});
}

// Layer and total come before the height, as the pattern reads: 5, 120 and "1,0" give "Couche
// 5/120 · Z 1,0 mm". The layer is printed as given, so it must already be counted the way the user
// sees it.
QString hoverLayer(std::int64_t layer, std::int64_t layerCount, const QString& z)
{
    return text(u"hoverLayer", {layer, layerCount, z});
}

// Puts the reason in parentheses after the file name. Both are text, so swapping them would go
// unnoticed by `fill` and show the reason as if it were the file. Neither is read as a pattern, so
// percent signs in a file name survive.
QString fileReadFailure(const QString& fileName, const QString& reason)
{
    return text(u"fileReadFailure", {fileName, reason});
}

// Names a kind of movement with the words the filters and the legend already use, so that one kind
// has one name across the interface. Changing one of those rows therefore changes this title too.
QString title(SegmentKind kind)
{
    // The switch lists the kinds without a default branch, which lets the compiler warn when an
    // enumerator is added and not handled here. The return after it covers a value that matches no
    // enumerator.
    switch (kind) {
    case SegmentKind::travel:
        return filterTravels();
    case SegmentKind::perimeterOuter:
        return legendOuterWall();
    case SegmentKind::perimeterInner:
        return legendInnerWall();
    case SegmentKind::infill:
        return filterInfill();
    // Bridges have no text of their own and borrow the row of the bridge risk, "Pont". Rewording
    // that risk would also rename this kind of movement, so give the kind its own row before the
    // two need to differ.
    case SegmentKind::bridge:
        return text(u"riskBridge");
    case SegmentKind::support:
        return filterSupports();
    case SegmentKind::skirt:
        return filterSkirt();
    case SegmentKind::primeTower:
        return filterPrimeTower();
    case SegmentKind::unknown:
        return legendUnknown();
    }
    return legendUnknown();
}

// Has no switch: the word `toString` gives for the kind selects the row, so "thinWall" leads to
// "riskThinWall" and "Paroi fine". The compiler cannot warn about a new kind here. It needs one
// row starting with "risk" and another starting with "suggestion", or its key is what the user
// reads.
QString title(RiskKind kind) { return text(withRaisedInitial(u"risk", QString::fromLatin1(toString(kind)))); }

// Uses the same word as the title but in the "suggestion" family, so title and advice stay paired
// by name. It gives the general advice for the kind; the overload that takes a whole risk can
// replace it with a more precise one.
QString suggestion(RiskKind kind)
{
    return text(withRaisedInitial(u"suggestion", QString::fromLatin1(toString(kind))));
}

// Prefer this overload when the risk itself is at hand, since it also takes into account how the
// risk arose and not only its kind.
QString suggestion(const Risk& risk)
{
    // The circumstance is looked at before the kind. The general advice for layers that are too
    // fast starts with slowing them down, which is no help once the slicer has already reached its
    // minimum speed, so this text proposes printing several parts at once instead.
    if (risk.circumstance == RiskCircumstance::slowedToMinimumSpeed) {
        return text(u"suggestionShortLayerTimeAtMinimumSpeed");
    }
    return suggestion(risk.kind);
}

// Names a severity in the singular and without a number. The counted forms, such as "2 critiques",
// have their own plural pairs in the table and do not pass through here.
QString title(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return severityInfo();
    case Severity::warning:
        return severityWarning();
    case Severity::critical:
        return severityCritical();
    }
    // A value that matches no enumerator is shown as critical, so an unexpected severity is
    // overstated and not hidden among the mild ones.
    return severityCritical();
}

// The optional pause command is what tells the two actions apart: an action without one is a
// filament change, an action with one is a pause. The result is a fragment in lower case, made to
// follow a layer number.
QString title(const LayerInsertion::Action& action)
{
    // This test has to stay ahead of the last return, which reads the optional without checking it
    // again.
    if (!action.pauseCommand) {
        return layerEditFilamentChange();
    }
    // Shows the G-code word the command stands for, so that the user can see what will be written
    // into the copy. Being part of the G-code, it is not looked up in the table.
    return layerEditPause(QString::fromLatin1(gcode(*action.pauseCommand)));
}

// The code name selects the row and the switch selects the arguments. The two have to agree with
// the marks in the table: a new warning needs its row, or a "One" and "Other" pair, and a branch
// here that passes values in the order of the marks.
QString message(const ParseWarning& warning)
{
    // For the counted warnings this is only the start of the key: "warningArcsTessellated" has no
    // row until `plural` adds "One" or "Other". For the rest it is already the full key.
    const QString key = withRaisedInitial(u"warning", QString::fromLatin1(warning.codeName()));
    switch (warning.code()) {
    case ParseWarning::Code::truncatedFile:
        return text(key, {warning.atLine()});
    case ParseWarning::Code::invalidNumbers:
        // The count serves twice, to choose the form and to fill the first mark; the line fills
        // the second. With a count of 3 and a first line of 120 the sentence reads "3 valeurs
        // illisibles ignorées, dès la ligne 120."
        return plural(key, warning.count(), {warning.count(), warning.firstLine()});
    case ParseWarning::Code::unsupportedArcPlane:
        // The mark in this row is a text mark, so the command goes in as a string and appears in
        // the sentence exactly as the warning holds it.
        return text(key, {QString::fromStdString(warning.command())});
    case ParseWarning::Code::arcsTessellated:
    case ParseWarning::Code::zeroFeedrate:
    case ParseWarning::Code::degenerateTriangles:
        // These three share a branch because their rows have the same shape: a singular and plural
        // pair whose single mark is the count. A warning whose row has a second mark cannot simply
        // be added to this group.
        return plural(key, warning.count(), {warning.count()});
    case ParseWarning::Code::multiplePlates:
        // Has a count but no plural pair, since the sentence always speaks of several plates.
        // Calling `plural` here would look for a key that ends in "Other", find none and show that
        // key.
        return text(key, {warning.count()});
    case ParseWarning::Code::segmentLimitReached:
        // The figure is the limit that stopped the reading, not the number of segments the file
        // contains, which matches the sentence: reading stopped after that many segments.
        return text(key, {warning.limit()});
    case ParseWarning::Code::layerDetectionFellBackToZ:
    case ParseWarning::Code::spiralVaseDetected:
    case ParseWarning::Code::noFeedrateDeclared:
    case ParseWarning::Code::noExtrusion:
    case ParseWarning::Code::noExtrusionCommanded:
    case ParseWarning::Code::relativeExtrusionAssumed:
        // These sentences are complete as they stand, so no arguments are passed and the row is
        // returned without going through `fill`. If one of them gains a mark, it must move to a
        // branch that supplies the value.
        return text(key);
    }
    // Reached only by a value that matches no enumerator. It then shows the row for its name, or
    // the key itself if there is none.
    return text(key);
}

// The meaning of the error's value depends on its code, so the number is prepared before the
// sentence is filled. A layer value of 4 is shown as layer 5, while a value of 900 for a line
// beyond the file stays 900.
QString message(const InsertionError& error)
{
    // The insertion errors share the "error" prefix with the parse errors, so the code names of
    // both must stay distinct from each other or they would select the same row.
    const QString key = withRaisedInitial(u"error", QString::fromLatin1(error.codeName()));
    // Layers are shown counted from 1; a line number is shown as it is.
    const std::int64_t shown = error.code() == InsertionError::Code::lineBeyondFile ? error.value() : error.value() + 1;
    // The one sentence here without a number. `shown` was computed for it as well but has no
    // meaning in this case and is not used.
    if (error.code() == InsertionError::Code::beforeFirstLayer)
        return text(key);
    return text(key, {shown});
}

namespace {

// Which limit a sound archive or model reached, with the limit's figure where it has one.
QString archiveLimitMessage(const std::string& limit)
{
    // Two to the power 20, or 1048576 bytes. The sentences give sizes in "Mio", the French sign
    // for that unit, so the byte limits are divided by it before they are shown.
    constexpr std::int64_t mebibyte = std::int64_t(1) << 20;
    // Pairs the reason word an error carries with the number to show. An empty figure means that
    // the sentence has no mark to fill, which is different from a limit of zero.
    struct Limit {
        std::string_view reason;
        std::optional<std::int64_t> figure;
    };
    // The figures come from the same constants the readers declare, so raising a limit there
    // changes the message too. The division drops any remainder: a limit of one and a half
    // mebibytes would be announced as 1, so limits in whole mebibytes are the ones stated exactly.
    const Limit limits[] = {
        {"tooManyEntries", std::int64_t(ZipArchive::maximumEntryCount)},
        {"nameTooLong", std::int64_t(ZipArchive::maximumNameLength)},
        {"entryTooLarge", ZipArchive::maximumEntrySize / mebibyte},
        {"archiveTooLarge", ZipArchive::maximumExtractedBytes / mebibyte},
        {"tooManyTriangles", ModelMeshReader::maximumTriangles},
        {"tooManyVertices", ModelMeshReader::maximumVertices},
        {"tokenTooLarge", ModelMeshReader::maximumTokenBytes / mebibyte},
        {"tooComplex", std::nullopt},
        // Depth 0 is the build item's own object: the components below it may nest one level less.
        {"componentDepth", std::int64_t(ModelMeshReader::maximumComponentDepth - 1)},
    };
    // With so few rows a plain scan is enough, and the order of the rows has no influence on the
    // result since each reason appears once.
    for (const Limit& known : limits) {
        if (known.reason == limit) {
            // The reason continues the general key: "nameTooLong" gives
            // "errorArchiveLimitNameTooLong". A limit added to the list above needs a row named
            // this way, with one integer mark if it has a figure.
            const QString key = withRaisedInitial(u"errorArchiveLimit", QString::fromLatin1(known.reason));
            // The optional has to be tested before it is read, and the overload must fit the row:
            // without a figure the plain text is returned, with one the mark is filled.
            return known.figure ? text(key, {*known.figure}) : text(key);
        }
    }
    // A reason that is not in the list still gives the user a true sentence, the one that says a
    // reading limit was exceeded without naming which. The unknown word itself is not shown.
    return text(u"errorArchiveLimit");
}

} // namespace

// Goes from the particular to the general: the codes that need a value or a more precise sentence
// are answered first, and whatever is left shows the plain row for its code name. A new special
// case therefore has to be placed before the last return.
QString message(const ParseError& error)
{
    const QString key = withRaisedInitial(u"error", QString::fromLatin1(error.codeName()));
    // The row for unreadable files ends in a text mark, so it cannot take the plain path at the
    // end, which would show "%@" to the user. The error's path text completes the sentence.
    if (error.code() == ParseError::Code::unreadable) {
        return text(key, {QString::fromStdString(error.path())});
    }
    // The archive limits have a family of rows with figures of their own, so the reason is handed
    // over and the key built above is not used for them.
    if (error.code() == ParseError::Code::archiveLimit) {
        return archiveLimitMessage(error.reason());
    }
    // A 3MF model can be well formed and still have nothing to show. The reason sets that case
    // apart, so the user is told that there are no triangles and not that the file is damaged.
    if (error.code() == ParseError::Code::malformed3MF && error.reason() == "noTriangles") {
        return text(u"errorMalformed3MFNoTriangles");
    }
    // Only these two reasons have rows of their own, with instructions for the program that made
    // the file. The explicit list matters: appending any other reason would build a key the table
    // does not have and show it, whereas now such a file gets the general sentence on binary
    // G-code.
    if (error.code() == ParseError::Code::binaryGcode && (error.reason() == "bgcode" || error.reason() == "gx")) {
        // Here the key already built serves as the prefix, so the names grow in two steps: "error"
        // and the code name, then the reason. From "errorBinaryGcode", "gx" leads to
        // "errorBinaryGcodeGx".
        return text(withRaisedInitial(key, QString::fromLatin1(error.reason())));
    }
    // The reason words of archive and model failures are for logs, not for the user.
    return text(key);
}

// As with the movement kinds, there is no default branch, so the compiler can point out an added
// plate style. Each style needs its row in the table as well as its case here.
QString title(PlateStyle style)
{
    switch (style) {
    case PlateStyle::texturedPEI:
        return plateTexturedPEI();
    case PlateStyle::smoothPEI:
        return plateSmoothPEI();
    case PlateStyle::glass:
        return plateGlass();
    }
    // A value outside the known styles is named like the first style, so a selection list shows a
    // usable label instead of an empty one.
    return plateTexturedPEI();
}

// Follows the same pattern as the plate styles: one case for each preset, and the product studio
// name for a value that matches none of them.
QString title(LightingPreset lighting)
{
    switch (lighting) {
    case LightingPreset::productStudio:
        return lightingProductStudio();
    case LightingPreset::soft:
        return lightingSoft();
    case LightingPreset::dramatic:
        return lightingDramatic();
    }
    return lightingProductStudio();
}

// Compares with one value and lets anything else take the other text. A third behaviour would
// silently be called the welcome window, and the compiler would not warn as it can for a switch;
// the two titles below share this property.
QString title(StudioSettings::LaunchBehaviour behaviour)
{
    return behaviour == StudioSettings::LaunchBehaviour::lastDocument ? launchLastDocument() : launchWelcomeWindow();
}

// Any kind other than PrusaLink is named Moonraker, the same split the session factory describes
// for its clients. A further kind of connection has to be added in both places.
QString title(PrinterConnection::Kind kind)
{
    return kind == PrinterConnection::Kind::prusaLink ? liveKindPrusaLink() : liveKindMoonraker();
}

// Names the outcome alone. The journal's longer forms, with the height of the failure or a note,
// are separate rows with marks and are not produced here.
QString title(JournalEntry::Outcome outcome)
{
    return outcome == JournalEntry::Outcome::failure ? journalOutcomeFailure() : journalOutcomeSuccess();
}

} // namespace stratavue::AppStrings
