#include "Stratavue/Documents/DocumentCommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace stratavue;

namespace {

PlaybackCommandState document()
{
    PlaybackCommandState state;
    state.hasController = true;
    state.hasGcodeSource = true;
    return state;
}

std::set<std::string> enabledCommands(const PlaybackCommandState& state)
{
    std::set<std::string> names;
    for (PlaybackCommand command : allPlaybackCommands) {
        if (isEnabled(command, state))
            names.insert(std::string(toString(command)));
    }
    return names;
}

} // namespace

TEST(PlaybackCommandTable, NothingWithoutADocument)
{
    EXPECT_TRUE(enabledCommands(PlaybackCommandState{}).empty());
    PlaybackCommandState noController;
    noController.hasGcodeSource = true;
    noController.hasAnalysis = true;
    noController.hasLivePrinters = true;
    noController.hasStopLayers = true;
    EXPECT_TRUE(enabledCommands(noController).empty());
}

TEST(PlaybackCommandTable, EnabledStates)
{
    struct Case {
        const char* name;
        PlaybackCommandState state;
        PlaybackCommand command;
        bool enabled;
    };
    auto with = [](auto change) {
        PlaybackCommandState state = document();
        change(state);
        return state;
    };
    const std::vector<Case> cases = {
        {"export with a document", document(), PlaybackCommand::exportMedia, true},
        {"compare with a document", document(), PlaybackCommand::compare, true},
        {"layer edits need the request", document(), PlaybackCommand::layerEdits, false},
        {"layer edits with the request", with([](auto& s) { s.hasLayerEditRequest = true; }),
         PlaybackCommand::layerEdits, true},
        {"pane without G-code", with([](auto& s) { s.hasGcodeSource = false; }), PlaybackCommand::gcodePane, false},
        {"larger without G-code", with([](auto& s) { s.hasGcodeSource = false; }), PlaybackCommand::gcodeTextLarger,
         false},
        {"smaller without G-code", with([](auto& s) { s.hasGcodeSource = false; }), PlaybackCommand::gcodeTextSmaller,
         false},
        {"larger at 18", with([](auto& s) { s.gcodeTextSize = 18; }), PlaybackCommand::gcodeTextLarger, false},
        {"larger at 17.5", with([](auto& s) { s.gcodeTextSize = 17.5; }), PlaybackCommand::gcodeTextLarger, true},
        {"smaller at 9", with([](auto& s) { s.gcodeTextSize = 9; }), PlaybackCommand::gcodeTextSmaller, false},
        {"smaller at 9.5", with([](auto& s) { s.gcodeTextSize = 9.5; }), PlaybackCommand::gcodeTextSmaller, true},
        {"analyse before the analysis exists", document(), PlaybackCommand::analyze, true},
        {"analyse while running", with([](auto& s) {
             s.hasAnalysis = true;
             s.isAnalysisRunning = true;
         }),
         PlaybackCommand::analyze, false},
        {"analyse once finished", with([](auto& s) { s.hasAnalysis = true; }), PlaybackCommand::analyze, true},
        {"report before any run", with([](auto& s) {
             s.hasAnalysis = true;
             s.canExportReport = true;
         }),
         PlaybackCommand::exportReport, false},
        {"report after a run", with([](auto& s) {
             s.hasAnalysis = true;
             s.hasReport = true;
             s.canExportReport = true;
         }),
         PlaybackCommand::exportReport, true},
        {"report without its writer", with([](auto& s) {
             s.hasAnalysis = true;
             s.hasReport = true;
         }),
         PlaybackCommand::exportReport, false},
        {"post-mortem needs the analysis only", with([](auto& s) { s.hasAnalysis = true; }),
         PlaybackCommand::postMortem, true},
        {"post-mortem without analysis", document(), PlaybackCommand::postMortem, false},
        {"log success", document(), PlaybackCommand::logSuccess, true},
        {"play", document(), PlaybackCommand::playPause, true},
        {"play under a sheet", with([](auto& s) { s.isShowingSheet = true; }), PlaybackCommand::playPause, false},
        {"next layer under a sheet", with([](auto& s) { s.isShowingSheet = true; }), PlaybackCommand::nextLayer, false},
        {"go to layer under the layer-edit sheet", with([](auto& s) {
             s.hasLayerEditRequest = true;
             s.isLayerEditPresented = true;
         }),
         PlaybackCommand::goToLayer, false},
        {"previous layer with the layer-edit sheet closed", with([](auto& s) { s.hasLayerEditRequest = true; }),
         PlaybackCommand::previousLayer, true},
        {"stop toggle without stop layers", document(), PlaybackCommand::stopAtRisks, false},
        {"stop toggle with stop layers", with([](auto& s) { s.hasStopLayers = true; }), PlaybackCommand::stopAtRisks,
         true},
        {"follow without printers", document(), PlaybackCommand::follow, false},
        {"follow with a printer", with([](auto& s) { s.hasLivePrinters = true; }), PlaybackCommand::follow, true},
        {"speed", document(), PlaybackCommand::speed, true},
        {"colour mode", document(), PlaybackCommand::colorMode, true},
        {"section cut with a mesh", with([](auto& s) { s.hasGcodeSource = false; }), PlaybackCommand::sectionCut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isEnabled(c.command, c.state), c.enabled);
    }
}

TEST(PlaybackCommandTable, TextSizeStepsStayWithinTheRange)
{
    EXPECT_EQ(largerGcodeTextSize(10), 11);
    EXPECT_EQ(largerGcodeTextSize(17.5), 18);
    EXPECT_EQ(largerGcodeTextSize(18), 18);
    EXPECT_EQ(smallerGcodeTextSize(9.5), 9);
    EXPECT_EQ(smallerGcodeTextSize(9), 9);
    EXPECT_EQ(smallerGcodeTextSize(12), 11);
}
