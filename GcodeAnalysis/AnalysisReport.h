#pragma once

#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeAnalysis/Risk.h"
#include "GcodeAnalysis/Uuid.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace stratavue {

// The result of one analysis run: its risks in report order and their score.
struct AnalysisReport {
    Uuid id;
    std::filesystem::path source;
    MaterialProfile profile;
    std::vector<Risk> risks;                     // always in report order
    int score = 100;                             // 0 … 100
    bool isDegraded = false;                     // the job had no typed extrusion
    std::chrono::duration<double> duration{0.0}; // elapsed time of the analysis itself
    // When the run's work budget ran out before the job's last layer: how many of the first
    // layers were examined one by one, and how many the job has. None when every layer was.
    struct BudgetStop {
        int examinedLayers = 0;
        int layerCount = 0;
        bool operator==(const BudgetStop&) const = default;
    };
    std::optional<BudgetStop> budgetStop;

    AnalysisReport() = default;
    // Stores the fields, puts the risks in report order and scores them.
    AnalysisReport(Uuid id, std::filesystem::path source, MaterialProfile profile, std::vector<Risk> risks,
                   bool isDegraded, std::chrono::duration<double> duration);

    // A finding that concerns a square of fullExtentWidth (mm) weighs in whole: that is about as
    // much line as a whole layer of a small part's walls (two 0.45 mm perimeters round a 25 mm
    // square lay 90 mm²), what a failure costs the part on a layer. A finding known only by its
    // box weighs in whole from fullExtentLayers layers on: a flaw met on that many layers in a row
    // (2 mm of a 0.2 mm print) is a feature of the part the slicer repeats, no passing slip.
    static constexpr double fullExtentWidth = 10.0;
    static constexpr double fullExtentArea = fullExtentWidth * fullExtentWidth; // mm²
    static constexpr double fullExtentLayers = 10.0;
    // A critical is a place the print fails at: a cone's 0.8 mm tip or a pin loses the print as
    // surely as a wide patch, so a critical never weighs less than this. A warning or an info is a
    // flaw that costs as much as it marks: it weighs by its extent alone (by its box, at least one
    // layer's 1 / fullExtentLayers), so that each sliver a supported edge leaves costs what it
    // covers and not a fifth of a failed print.
    static constexpr double minimumCriticalWeight = 0.2;
    // What a risk weighs in the score, up to 1, by how much of the print it concerns: its area
    // where its detector knows it (what hangs, or what was laid too fast, summed over its layers)
    // against fullExtentArea; otherwise the area of its box in x and y against fullExtentArea or
    // its layers against fullExtentLayers, whichever is more; minimumCriticalWeight at least for a
    // critical; 1 for a risk located nowhere and of no known area.
    static double extentWeight(const Risk& risk);
    // 100 − min(25·critical, 60) − min(5·warning, 30) − min(info, 10), at least 0, rounded, where
    // each severity counts its risks by their extentWeight: a small patch costs a part of a
    // failed print's points.
    static int scoreFor(const std::vector<Risk>& risks);
    // Stable sort: severity descending, first layer, kind text, source line.
    static void sortInReportOrder(std::vector<Risk>& risks);
    // Number of risks of that severity.
    int count(Severity severity) const;
};

} // namespace stratavue
