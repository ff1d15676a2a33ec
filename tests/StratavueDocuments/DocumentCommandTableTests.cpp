/*
 * Checks the rules that switch document commands on and off, and the stepping of the G-code text
 * size, without opening a window. Each test fills a DocumentCommandState by value and passes it to
 * isEnabled, so a result depends on that state alone. A small baseline with a controller and
 * G-code is the starting point of the table, whose rows change the few flags they are about. The
 * size tests call the step functions directly with values at and near the limits of 9 and 18.
 */
#include "Stratavue/Documents/DocumentCommandTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace stratavue;

namespace {

// Flags not set here keep their defaults, and the table relies on that: the rows for post-mortem,
// stop toggle and follow that use it unchanged expect those commands to be off.
DocumentCommandState document()
{
    DocumentCommandState state;
    state.hasController = true;
    state.hasGcodeSource = true;
    return state;
}

// Walks allDocumentCommands, so a command added to that list is covered by the no-document test
// without an edit here.
std::set<std::string> enabledCommands(const DocumentCommandState& state)
{
    std::set<std::string> names;
    for (DocumentCommand command : allDocumentCommands) {
        if (isEnabled(command, state))
            names.insert(std::string(toString(command)));
    }
    return names;
}

} // namespace

TEST(DocumentCommandTable, NothingWithoutADocument)
{
    EXPECT_TRUE(enabledCommands(DocumentCommandState{}).empty());
    // With the other inputs turned on, the missing controller alone has to keep the whole list
    // disabled.
    DocumentCommandState noController;
    noController.hasGcodeSource = true;
    noController.hasAnalysis = true;
    noController.hasLivePrinters = true;
    noController.hasStopLayers = true;
    EXPECT_TRUE(enabledCommands(noController).empty());
}

TEST(DocumentCommandTable, EnabledStates)
{
    struct Case {
        const char* name;
        DocumentCommandState state;
        DocumentCommand command;
        bool enabled;
    };
    // Every call starts from a new document() and returns a copy, so a change made for one row
    // cannot leak into the next.
    auto with = [](auto change) {
        DocumentCommandState state = document();
        change(state);
        return state;
    };
    // Limits come in pairs: "larger" is off at 18 but on at 17.5, because a partial step up to the
    // limit is still possible. "Smaller" does the same at 9 and 9.5.
    const std::vector<Case> cases = {
        {"export with a document", document(), DocumentCommand::exportMedia, true},
        {"compare with a document", document(), DocumentCommand::compare, true},
        {"layer edits need the request", document(), DocumentCommand::layerEdits, false},
        {"layer edits with the request", with([](auto& s) { s.hasLayerEditRequest = true; }),
         DocumentCommand::layerEdits, true},
        {"pane without G-code", with([](auto& s) { s.hasGcodeSource = false; }), DocumentCommand::gcodePane, false},
        {"larger without G-code", with([](auto& s) { s.hasGcodeSource = false; }), DocumentCommand::gcodeTextLarger,
         false},
        {"smaller without G-code", with([](auto& s) { s.hasGcodeSource = false; }), DocumentCommand::gcodeTextSmaller,
         false},
        {"larger at 18", with([](auto& s) { s.gcodeTextSize = 18; }), DocumentCommand::gcodeTextLarger, false},
        {"larger at 17.5", with([](auto& s) { s.gcodeTextSize = 17.5; }), DocumentCommand::gcodeTextLarger, true},
        {"smaller at 9", with([](auto& s) { s.gcodeTextSize = 9; }), DocumentCommand::gcodeTextSmaller, false},
        {"smaller at 9.5", with([](auto& s) { s.gcodeTextSize = 9.5; }), DocumentCommand::gcodeTextSmaller, true},
        {"analyse before the analysis exists", document(), DocumentCommand::analyze, true},
        {"analyse while running", with([](auto& s) {
             // Only the running flag separates this row from "analyse once finished", so it is the
             // run that blocks the command and not the existence of an analysis.
             s.hasAnalysis = true;
             s.isAnalysisRunning = true;
         }),
         DocumentCommand::analyze, false},
        {"analyse once finished", with([](auto& s) { s.hasAnalysis = true; }), DocumentCommand::analyze, true},
        {"report before any run", with([](auto& s) {
             // hasReport stays false, so being able to write a report is not enough while there is
             // none to write.
             s.hasAnalysis = true;
             s.canExportReport = true;
         }),
         DocumentCommand::exportReport, false},
        {"report after a run", with([](auto& s) {
             s.hasAnalysis = true;
             s.hasReport = true;
             s.canExportReport = true;
         }),
         DocumentCommand::exportReport, true},
        {"report without its writer", with([](auto& s) {
             // The reverse of the first report row: a report exists but canExportReport is false.
             // Both flags are needed.
             s.hasAnalysis = true;
             s.hasReport = true;
         }),
         DocumentCommand::exportReport, false},
        {"post-mortem needs the analysis only", with([](auto& s) { s.hasAnalysis = true; }),
         DocumentCommand::postMortem, true},
        {"post-mortem without analysis", document(), DocumentCommand::postMortem, false},
        {"log success", document(), DocumentCommand::logSuccess, true},
        {"play", document(), DocumentCommand::playPause, true},
        {"play under a sheet", with([](auto& s) { s.isShowingSheet = true; }), DocumentCommand::playPause, false},
        {"next layer under a sheet", with([](auto& s) { s.isShowingSheet = true; }), DocumentCommand::nextLayer, false},
        {"go to layer under the layer-edit sheet", with([](auto& s) {
             // The request and the open sheet are separate flags. Here both are set and navigation
             // is blocked; the next row sets the request alone and the layer step stays enabled.
             s.hasLayerEditRequest = true;
             s.isLayerEditPresented = true;
         }),
         DocumentCommand::goToLayer, false},
        {"previous layer with the layer-edit sheet closed", with([](auto& s) { s.hasLayerEditRequest = true; }),
         DocumentCommand::previousLayer, true},
        {"stop toggle without stop layers", document(), DocumentCommand::stopAtRisks, false},
        {"stop toggle with stop layers", with([](auto& s) { s.hasStopLayers = true; }), DocumentCommand::stopAtRisks,
         true},
        {"follow without printers", document(), DocumentCommand::follow, false},
        {"follow with a printer", with([](auto& s) { s.hasLivePrinters = true; }), DocumentCommand::follow, true},
        {"speed", document(), DocumentCommand::speed, true},
        {"colour mode", document(), DocumentCommand::colorMode, true},
        {"section cut with a mesh", with([](auto& s) { s.hasGcodeSource = false; }), DocumentCommand::sectionCut, true},
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isEnabled(c.command, c.state), c.enabled);
    }
}

TEST(DocumentCommandTable, TextSizeStepsStayWithinTheRange)
{
    // A step is 1 and is cut off at the limit: 17.5 + 1 = 18.5 becomes 18, and 9.5 - 1 = 8.5
    // becomes 9. At a limit the size comes back unchanged.
    EXPECT_EQ(largerGcodeTextSize(10), 11);
    EXPECT_EQ(largerGcodeTextSize(17.5), 18);
    EXPECT_EQ(largerGcodeTextSize(18), 18);
    EXPECT_EQ(smallerGcodeTextSize(9.5), 9);
    EXPECT_EQ(smallerGcodeTextSize(9), 9);
    EXPECT_EQ(smallerGcodeTextSize(12), 11);
}
