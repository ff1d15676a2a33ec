/*
 * Gives the document area its user-visible wording as functions that return text. Fixed texts come
 * from one macro list, expanded once into declarations, while texts that carry values are inline
 * functions handing a key and their arguments to text(). Counts that can grow long are turned into
 * strings by a locale first; other numbers go to text() as they are.
 */
#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

// Every row but the last must end in a backslash, and a line comment between rows would swallow
// the rest of the list.
#define STRATAVUE_DOCUMENTS_STRINGS(X) \
    X(gcodeTextUnreadable) \
    X(sceneLayoutFailed) \
    X(colorModeRisk) \
    X(menuAnalyze) \
    X(menuExportReport) \
    X(gcodePaneTitle) \
    X(gcodeShowAll) \
    X(gcodeHideComments) \
    X(gcodeFollowPlayback) \
    X(layerEditMenu) \
    X(menuPostMortem) \
    X(menuLogSuccess) \
    X(liveFollowAction) \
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
    X(goToLayerTitle) \
    X(goToLayerField) \
    X(goToLayerConfirm) \
    X(colorModeFilament) \
    X(colorModeMovement) \
    X(colorModeSpeed) \
    X(colorModeLayer) \
    X(colorModeSpool) \
    X(viewpointLabel) \
    X(viewIsometric) \
    X(viewTop) \
    X(viewFront) \
    X(cutEnable) \
    X(compareAction) \
    X(openAnotherFile) \
    X(loadingReading) \
    X(loadingAccessibilityLabel) \
    X(toolbarInspectorItem) \
    X(menuView)
// No semicolon follows, so the declaring macro has to end each declaration itself.
STRATAVUE_DOCUMENTS_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString gcodeLayerBadge(std::int64_t layer) { return text(u"gcodeLayerBadge", {layer}); }

inline QString goToLayerRange(std::int64_t first, std::int64_t last) { return text(u"goToLayerRange", {first, last}); }

inline QString loadingSlicer(const QString& slicerName) { return text(u"loadingSlicer", {slicerName}); }

inline QString loadingSegments(std::int64_t segments, const QLocale& locale = QLocale())
{
    // The cast selects the 64-bit overload, so counts beyond 2^31 keep all their digits. In a US
    // English locale 1234567 becomes 1,234,567.
    return text(u"loadingSegments", {locale.toString(static_cast<qlonglong>(segments))});
}

inline QString loadingLayers(std::int64_t layer, std::int64_t segments, const QLocale& locale = QLocale())
{
    // Only the segment count is grouped by `locale`; the layer stays a number.
    return text(u"loadingLayers", {layer, locale.toString(static_cast<qlonglong>(segments))});
}

// Document window. The line numbers of the status are grouped by `locale`; the layer is
// shown from 1 by the caller.
// Document window
inline QString gcodeLineStatus(std::int64_t line, std::int64_t lineCount, std::int64_t layer,
                               const QLocale& locale = QLocale())
{
    return text(u"gcodeLineStatus", {locale.toString(static_cast<qlonglong>(line)),
                                     locale.toString(static_cast<qlonglong>(lineCount)), layer});
}

inline QString documentWindowTitle(const QString& fileName, const QString& subtitle)
{
    // An empty subtitle is passed on like any other, with no separate key for that case.
    return text(u"documentWindowTitle", {fileName, subtitle});
}

} // namespace stratavue::AppStrings
