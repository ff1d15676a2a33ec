#include "Stratavue/Documents/DocumentCommandTable.h"

#include <algorithm>

namespace stratavue {

std::string_view toString(PlaybackCommand command)
{
    switch (command) {
    case PlaybackCommand::exportMedia:
        return "exportMedia";
    case PlaybackCommand::compare:
        return "compare";
    case PlaybackCommand::layerEdits:
        return "layerEdits";
    case PlaybackCommand::gcodePane:
        return "gcodePane";
    case PlaybackCommand::inspector:
        return "inspector";
    case PlaybackCommand::colorMode:
        return "colorMode";
    case PlaybackCommand::viewpoint:
        return "viewpoint";
    case PlaybackCommand::sectionCut:
        return "sectionCut";
    case PlaybackCommand::zoomIn:
        return "zoomIn";
    case PlaybackCommand::zoomOut:
        return "zoomOut";
    case PlaybackCommand::recenter:
        return "recenter";
    case PlaybackCommand::gcodeTextLarger:
        return "gcodeTextLarger";
    case PlaybackCommand::gcodeTextSmaller:
        return "gcodeTextSmaller";
    case PlaybackCommand::analyze:
        return "analyze";
    case PlaybackCommand::exportReport:
        return "exportReport";
    case PlaybackCommand::postMortem:
        return "postMortem";
    case PlaybackCommand::logSuccess:
        return "logSuccess";
    case PlaybackCommand::playPause:
        return "playPause";
    case PlaybackCommand::previousLayer:
        return "previousLayer";
    case PlaybackCommand::nextLayer:
        return "nextLayer";
    case PlaybackCommand::goToLayer:
        return "goToLayer";
    case PlaybackCommand::stopAtRisks:
        return "stopAtRisks";
    case PlaybackCommand::speed:
        return "speed";
    case PlaybackCommand::follow:
        return "follow";
    }
    return "unknown";
}

bool playbackKeysEnabled(const PlaybackCommandState& state)
{
    return state.hasController && !state.isShowingSheet && !(state.hasLayerEditRequest && state.isLayerEditPresented);
}

bool isEnabled(PlaybackCommand command, const PlaybackCommandState& state)
{
    if (command == PlaybackCommand::layerEdits)
        return state.hasLayerEditRequest;
    if (!state.hasController)
        return false;
    switch (command) {
    case PlaybackCommand::exportMedia:
    case PlaybackCommand::compare:
    case PlaybackCommand::inspector:
    case PlaybackCommand::colorMode:
    case PlaybackCommand::viewpoint:
    case PlaybackCommand::sectionCut:
    case PlaybackCommand::zoomIn:
    case PlaybackCommand::zoomOut:
    case PlaybackCommand::recenter:
    case PlaybackCommand::logSuccess:
    case PlaybackCommand::speed:
        return true;
    case PlaybackCommand::layerEdits:
        return state.hasLayerEditRequest;
    case PlaybackCommand::gcodePane:
        return state.hasGcodeSource;
    case PlaybackCommand::gcodeTextLarger:
        return state.hasGcodeSource && state.gcodeTextSize < maximumGcodeTextSize;
    case PlaybackCommand::gcodeTextSmaller:
        return state.hasGcodeSource && state.gcodeTextSize > minimumGcodeTextSize;
    case PlaybackCommand::analyze:
        return !(state.hasAnalysis && state.isAnalysisRunning);
    case PlaybackCommand::exportReport:
        return state.hasAnalysis && state.hasReport && state.canExportReport;
    case PlaybackCommand::postMortem:
        return state.hasAnalysis;
    case PlaybackCommand::playPause:
    case PlaybackCommand::previousLayer:
    case PlaybackCommand::nextLayer:
    case PlaybackCommand::goToLayer:
        return playbackKeysEnabled(state);
    case PlaybackCommand::stopAtRisks:
        return state.hasStopLayers;
    case PlaybackCommand::follow:
        return state.hasLivePrinters;
    }
    return false;
}

double largerGcodeTextSize(double size) { return std::min(size + 1, maximumGcodeTextSize); }

double smallerGcodeTextSize(double size) { return std::max(size - 1, minimumGcodeTextSize); }

} // namespace stratavue
