#include "GcodeAnalysis/RiskConsolidation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace stratavue {

namespace {

// The kinds in ascending order of their raw-value text (not declaration order).
constexpr std::size_t kindCount = allRiskKinds.size();

std::array<RiskKind, kindCount> kindsInTextOrder()
{
    std::array<RiskKind, kindCount> kinds = allRiskKinds;
    std::sort(kinds.begin(), kinds.end(), [](RiskKind a, RiskKind b) { return toString(a) < toString(b); });
    return kinds;
}

// Ascending with every NaN after every number, so the sort keeps a strict weak order.
bool measureBefore(double a, double b)
{
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}

bool runOrderBefore(const Risk& a, const Risk& b)
{
    if (a.layerRange.lower != b.layerRange.lower) {
        return a.layerRange.lower < b.layerRange.lower;
    }
    if (a.sourceLine != b.sourceLine) {
        return a.sourceLine < b.sourceLine;
    }
    return measureBefore(a.measure, b.measure);
}

// The runs of a sorted group, in the order of their first members. Each risk joins the most
// recent run that its member added last continues (not the widest member of the run); a run
// that no later risk can reach any more is left behind.
std::vector<std::vector<Risk>> runsOf(std::vector<Risk>& sorted)
{
    std::vector<std::vector<Risk>> runs;
    std::vector<std::size_t> open; // indices of runs still reachable
    for (Risk& risk : sorted) {
        std::erase_if(open, [&](std::size_t run) {
            const std::int64_t reach = std::int64_t(runs[run].back().layerRange.upper) + 1 + maximumFeatureGap;
            return reach < std::int64_t(risk.layerRange.lower);
        });
        const auto joined = std::find_if(open.rbegin(), open.rend(),
                                         [&](std::size_t run) { return continuesRun(runs[run].back(), risk); });
        if (joined != open.rend()) {
            runs[*joined].push_back(std::move(risk));
        } else {
            open.push_back(runs.size());
            runs.push_back({std::move(risk)});
        }
    }
    return runs;
}

} // namespace

bool sameFeature(const Risk& a, const Risk& b)
{
    if (a.kind != b.kind || a.bounds.isEmpty() || b.bounds.isEmpty()) {
        return false;
    }
    // Boxes that meet in the plate's plane, within a millimetre: one feature seen again.
    constexpr float slack = 1.0f;
    return a.bounds.min.x <= b.bounds.max.x + slack && b.bounds.min.x <= a.bounds.max.x + slack &&
           a.bounds.min.y <= b.bounds.max.y + slack && b.bounds.min.y <= a.bounds.max.y + slack;
}

bool continuesRun(const Risk& previous, const Risk& next)
{
    const std::int64_t after = std::int64_t(previous.layerRange.upper) + 1;
    const std::int64_t lower = next.layerRange.lower;
    if (previous.bounds.isEmpty() || next.bounds.isEmpty()) {
        // Located nowhere, it may lie anywhere on its layers: only touching layers make it one.
        return previous.kind == next.kind && lower <= after;
    }
    return lower <= after + std::int64_t(maximumFeatureGap) && sameFeature(previous, next);
}

Risk mergeRun(std::span<const Risk> run)
{
    if (run.size() == 1) {
        return run.front();
    }
    const Risk* worst = &run.front();
    for (const Risk& member : run.subspan(1)) {
        if (member.severity > worst->severity ||
            (member.severity == worst->severity && member.measure > worst->measure)) {
            worst = &member;
        }
    }

    Risk merged;
    merged.id = worst->id;
    merged.kind = worst->kind;
    merged.severity = worst->severity;
    merged.measure = worst->measure;
    merged.threshold = worst->threshold;
    merged.circumstance = worst->circumstance;
    merged.layerRange = run.front().layerRange;
    merged.bounds = BoundingBox::empty();
    std::size_t segmentCount = 0;
    for (const Risk& member : run) {
        segmentCount += member.segments.size();
    }
    merged.segments.reserve(segmentCount);
    std::int32_t sourceLine = 0;
    // Each member's area is what it concerns on its own layers: the run concerns their sum, known
    // only when every member's is.
    bool areaKnown = true;
    double area = 0.0;
    for (const Risk& member : run) {
        areaKnown = areaKnown && member.area > 0.0;
        area += member.area;
        merged.layerRange.lower = std::min(merged.layerRange.lower, member.layerRange.lower);
        merged.layerRange.upper = std::max(merged.layerRange.upper, member.layerRange.upper);
        // A member located nowhere adds nothing: growing by the corners of an empty box
        // (+∞ … −∞) would turn the union into an infinite box.
        if (!member.bounds.isEmpty()) {
            merged.bounds.expand(member.bounds.min);
            merged.bounds.expand(member.bounds.max);
        }
        merged.segments.insert(merged.segments.end(), member.segments.begin(), member.segments.end());
        if (member.sourceLine > 0 && (sourceLine == 0 || member.sourceLine < sourceLine)) {
            sourceLine = member.sourceLine;
        }
    }
    merged.sourceLine = sourceLine;
    merged.area = areaKnown ? area : 0.0;
    return merged;
}

std::vector<Risk> consolidateRisks(std::vector<Risk> risks)
{
    if (risks.size() < 2) {
        return risks;
    }
    std::array<std::vector<Risk>, kindCount> groups;
    for (Risk& risk : risks) {
        groups[static_cast<std::size_t>(risk.kind)].push_back(std::move(risk));
    }
    static const std::array<RiskKind, kindCount> order = kindsInTextOrder();

    std::vector<Risk> result;
    result.reserve(risks.size());
    for (const RiskKind kind : order) {
        auto& group = groups[static_cast<std::size_t>(kind)];
        if (group.empty()) {
            continue;
        }
        std::stable_sort(group.begin(), group.end(), runOrderBefore);
        for (const auto& run : runsOf(group)) {
            result.push_back(mergeRun(run));
        }
    }
    return result;
}

} // namespace stratavue
