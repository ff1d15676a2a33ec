#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace stratavue {

// The commands of the document windows' menus (File, View, Analysis, Playback) and the
// rule that says when each is enabled. Pure values: the menus read the focused document
// into a DocumentCommandState and ask.
enum class DocumentCommand : std::uint8_t {
    exportMedia,
    compare,
    layerEdits,
    gcodePane,
    inspector,
    colorMode,
    viewpoint,
    sectionCut,
    zoomIn,
    zoomOut,
    recenter,
    gcodeTextLarger,
    gcodeTextSmaller,
    analyze,
    exportReport,
    postMortem,
    logSuccess,
    playPause,
    previousLayer,
    nextLayer,
    goToLayer,
    stopAtRisks,
    speed,
    follow,
};

inline constexpr std::array<DocumentCommand, 24> allDocumentCommands{
    DocumentCommand::exportMedia,      DocumentCommand::compare,    DocumentCommand::layerEdits,
    DocumentCommand::gcodePane,        DocumentCommand::inspector,  DocumentCommand::colorMode,
    DocumentCommand::viewpoint,        DocumentCommand::sectionCut, DocumentCommand::zoomIn,
    DocumentCommand::zoomOut,          DocumentCommand::recenter,   DocumentCommand::gcodeTextLarger,
    DocumentCommand::gcodeTextSmaller, DocumentCommand::analyze,    DocumentCommand::exportReport,
    DocumentCommand::postMortem,       DocumentCommand::logSuccess, DocumentCommand::playPause,
    DocumentCommand::previousLayer,    DocumentCommand::nextLayer,  DocumentCommand::goToLayer,
    DocumentCommand::stopAtRisks,      DocumentCommand::speed,      DocumentCommand::follow,
};

std::string_view toString(DocumentCommand command);

// What the enabled states depend on, read from the focused document window.
struct DocumentCommandState {
    bool hasController = false;  // a document with its player is focused
    bool hasGcodeSource = false; // the player's document has G-code text
    double gcodeTextSize = 10;   // "gcode.textSize"
    bool hasAnalysis = false;    // the document's analysis exists
    bool isAnalysisRunning = false;
    bool hasReport = false;           // the analysis has finished a run
    bool canExportReport = false;     // the report writer is available in this build
    bool hasLayerEditRequest = false; // published only with a player and G-code text
    bool isLayerEditPresented = false;
    bool isShowingSheet = false; // go-to-layer, export or post-mortem sheet
    bool hasStopLayers = false;
    bool hasLivePrinters = false;

    bool operator==(const DocumentCommandState&) const = default;
};

inline constexpr double minimumGcodeTextSize = 9;
inline constexpr double maximumGcodeTextSize = 18;

// Play or pause, the layer steps and go-to-layer: a player is focused and none of its
// sheets is open.
bool playbackKeysEnabled(const DocumentCommandState& state);
bool isEnabled(DocumentCommand command, const DocumentCommandState& state);

// The text size one step up or down, held within 9 … 18.
double largerGcodeTextSize(double size);
double smallerGcodeTextSize(double size);

} // namespace stratavue
