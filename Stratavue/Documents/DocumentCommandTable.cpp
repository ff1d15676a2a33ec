/*
 * Gives each document command its name and decides from a DocumentCommandState whether it is
 * enabled. isEnabled settles layer edits first, then refuses the other commands when there is no
 * controller, and only then looks at what each one needs. The playback steps share
 * playbackKeysEnabled. The functions keep no state, so equal input gives an equal answer.
 */
#include "Stratavue/Documents/DocumentCommandTable.h"

#include <algorithm>

namespace stratavue {

std::string_view toString(DocumentCommand command)
{
    switch (command) {
    case DocumentCommand::exportMedia:
        return "exportMedia";
    case DocumentCommand::compare:
        return "compare";
    case DocumentCommand::layerEdits:
        return "layerEdits";
    case DocumentCommand::gcodePane:
        return "gcodePane";
    case DocumentCommand::inspector:
        return "inspector";
    case DocumentCommand::colorMode:
        return "colorMode";
    case DocumentCommand::viewpoint:
        return "viewpoint";
    case DocumentCommand::sectionCut:
        return "sectionCut";
    case DocumentCommand::zoomIn:
        return "zoomIn";
    case DocumentCommand::zoomOut:
        return "zoomOut";
    case DocumentCommand::recenter:
        return "recenter";
    case DocumentCommand::gcodeTextLarger:
        return "gcodeTextLarger";
    case DocumentCommand::gcodeTextSmaller:
        return "gcodeTextSmaller";
    case DocumentCommand::analyze:
        return "analyze";
    case DocumentCommand::exportReport:
        return "exportReport";
    case DocumentCommand::postMortem:
        return "postMortem";
    case DocumentCommand::logSuccess:
        return "logSuccess";
    case DocumentCommand::playPause:
        return "playPause";
    case DocumentCommand::previousLayer:
        return "previousLayer";
    case DocumentCommand::nextLayer:
        return "nextLayer";
    case DocumentCommand::goToLayer:
        return "goToLayer";
    case DocumentCommand::stopAtRisks:
        return "stopAtRisks";
    case DocumentCommand::speed:
        return "speed";
    case DocumentCommand::follow:
        return "follow";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks enum switches can report a command that was added without a name.
    return "unknown";
}

bool playbackKeysEnabled(const DocumentCommandState& state)
{
    // A presented layer edit blocks the keys only while its request exists; the presented flag
    // alone does not count.
    return state.hasController && !state.isShowingSheet && !(state.hasLayerEditRequest && state.isLayerEditPresented);
}

bool isEnabled(DocumentCommand command, const DocumentCommandState& state)
{
    // Layer edits depend on their request alone, so they are answered before the controller test,
    // which would otherwise refuse them.
    if (command == DocumentCommand::layerEdits)
        return state.hasLayerEditRequest;
    if (!state.hasController)
        return false;
    switch (command) {
    case DocumentCommand::exportMedia:
    case DocumentCommand::compare:
    case DocumentCommand::inspector:
    case DocumentCommand::colorMode:
    case DocumentCommand::viewpoint:
    case DocumentCommand::sectionCut:
    case DocumentCommand::zoomIn:
    case DocumentCommand::zoomOut:
    case DocumentCommand::recenter:
    case DocumentCommand::logSuccess:
    case DocumentCommand::speed:
        return true;
    case DocumentCommand::layerEdits:
        return state.hasLayerEditRequest;
    case DocumentCommand::gcodePane:
        return state.hasGcodeSource;
    case DocumentCommand::gcodeTextLarger:
        // The comparison is strict: at 18 the command is off, while at 17.5 it is on and the step
        // ends at 18.
        return state.hasGcodeSource && state.gcodeTextSize < maximumGcodeTextSize;
    case DocumentCommand::gcodeTextSmaller:
        return state.hasGcodeSource && state.gcodeTextSize > minimumGcodeTextSize;
    case DocumentCommand::analyze:
        // Disabled only during a run; a document whose analysis does not exist yet still has the
        // command enabled.
        return !(state.hasAnalysis && state.isAnalysisRunning);
    case DocumentCommand::exportReport:
        return state.hasAnalysis && state.hasReport && state.canExportReport;
    case DocumentCommand::postMortem:
        return state.hasAnalysis;
    case DocumentCommand::playPause:
    case DocumentCommand::previousLayer:
    case DocumentCommand::nextLayer:
    case DocumentCommand::goToLayer:
        return playbackKeysEnabled(state);
    case DocumentCommand::stopAtRisks:
        return state.hasStopLayers;
    case DocumentCommand::follow:
        return state.hasLivePrinters;
    }
    return false;
}

// The step is one, then the limit applies: 12 gives 13, and 17.5 gives 18 rather than 18.5.
double largerGcodeTextSize(double size) { return std::min(size + 1, maximumGcodeTextSize); }

// Mirrors the step up: 12 gives 11, and 9.5 gives 9 rather than 8.5.
double smallerGcodeTextSize(double size) { return std::max(size - 1, minimumGcodeTextSize); }

} // namespace stratavue
