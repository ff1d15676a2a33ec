#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_EXPORT_STRINGS(X) \
    X(done) \
    X(exportTitle) \
    X(exportModeVideo) \
    X(exportModeCard) \
    X(cardSize) \
    X(cardSizeSquare) \
    X(cardSizePortrait) \
    X(cardExplanation) \
    X(exportPreset) \
    X(exportPresetPortrait) \
    X(exportPresetSquare) \
    X(exportPresetLandscape) \
    X(exportPresetCustom) \
    X(exportFormat) \
    X(exportFormatH264) \
    X(exportFormatHEVC) \
    X(exportFormatGIF) \
    X(exportResolution) \
    X(exportCameraMotion) \
    X(exportDuration) \
    X(exportRenderMeasuring) \
    X(exportRange) \
    X(exportHideTravels) \
    X(exportBurnOverlay) \
    X(exportGifNotice) \
    X(exportPreparing) \
    X(exportFinishing) \
    X(exportRevealInFinder) \
    X(cameraMotionFixed)
STRATAVUE_EXPORT_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString exportResolutionValue(std::int64_t width, std::int64_t height)
{
    return text(u"exportResolutionValue", {width, height});
}

inline QString exportRangeValue(std::int64_t first, std::int64_t last)
{
    return text(u"exportRangeValue", {first, last});
}

inline QString cameraMotionOrbit(std::int64_t degrees) { return text(u"cameraMotionOrbit", {degrees}); }

inline QString exportFinished(const QString& fileName) { return text(u"exportFinished", {fileName}); }

inline QString exportFailed(const QString& error) { return text(u"exportFailed", {error}); }

inline QString exportRendering(std::int64_t frame, std::int64_t frameCount)
{
    return text(u"exportRendering", {frame, frameCount});
}

// The step of a running export with the time it should still take.
inline QString exportRenderingTimeLeft(std::int64_t frame, std::int64_t frameCount, const QString& timeLeft)
{
    return text(u"exportRenderingTimeLeft", {frame, frameCount, timeLeft});
}

inline QString exportEstimate(const QString& size, const QString& renderTime)
{
    return text(u"exportEstimate", {size, renderTime});
}

// The caption burnt into a timelapse frame: layer number from 1, layer count, the layer's start time.
inline QString overlayLayer(std::int64_t layer, std::int64_t layerCount)
{
    return text(u"overlayLayer", {layer, layerCount});
}

inline QString overlayLayerAndTime(std::int64_t layer, std::int64_t layerCount, const QString& time)
{
    return text(u"overlayLayerAndTime", {layer, layerCount, time});
}

inline QString exportWriteFailed(const QString& cause) { return text(u"exportWriteFailed", {cause}); }

} // namespace stratavue::AppStrings
