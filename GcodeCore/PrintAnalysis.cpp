/*
 * Finds layers that differ sharply from the rest of their own job. Facts about the layers are
 * gathered in parallel, then medians of retraction count, duration and fastest extrusion feed rate
 * are taken, and a serial pass tests each layer against them. One layer can yield several
 * anomalies, one per rule. Sorting comes before the cut to the limit, so the mildest are the ones
 * dropped.
 */
#include "GcodeCore/PrintAnalysis.h"

#include "GcodeCore/Cancelled.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <optional>

namespace stratavue::PrintAnalysis {

namespace {

constexpr std::size_t minimumLayerCount = 5;
constexpr double longLayerFloorSeconds = 30.0;
constexpr double coolingFractionOfMedian = 0.25;

// What the rules need of one layer's segments, gathered in one pass.
struct LayerFacts {
    std::optional<double> fastestExtrusion; // mm/min
    bool hasExtrusion = false;
};

LayerFacts factsOf(const Layer& layer)
{
    LayerFacts facts;
    float fastest = 0.0f;
    bool anyFeedrate = false;
    for (const Segment& segment : layer.segments) {
        if (segment.kind == SegmentKind::travel) {
            continue;
        }
        facts.hasExtrusion = true;
        // A layer can extrude yet declare no positive feed rate; it then stays out of the feed
        // rate median and the speed rule.
        if (segment.feedrate > 0.0f) {
            fastest = anyFeedrate ? std::max(fastest, segment.feedrate) : segment.feedrate;
            anyFeedrate = true;
        }
    }
    if (anyFeedrate) {
        facts.fastestExtrusion = double(fastest);
    }
    return facts;
}

// The element at count / 2 of the sorted values (the upper middle for an even count).
std::optional<double> median(std::vector<double> values)
{
    if (values.empty()) {
        return std::nullopt;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    // A partial ordering is enough: {4, 1, 3, 2} has middle index 2 and gives 3.
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The excess as a fraction of the limit, capped at 1: against a limit of 30, 45 gives 0.5 and 60
// or more gives 1.
double severityAbove(double value, double limit) { return limit > 0.0 ? std::min((value - limit) / limit, 1.0) : 1.0; }

} // namespace

std::vector<LayerAnomaly> anomalies(const PrintJob& job, const Options& options, std::stop_token stop)
{
    const std::vector<Layer>& layers = job.layers;
    if (layers.size() < minimumLayerCount) {
        return {};
    }

    // The first layer takes no part: it is slow and special on every printer.
    const std::size_t first = 1;
    const std::size_t count = layers.size() - first;

    std::vector<LayerFacts> facts(count);
    // Each block writes only its own elements of facts, so no lock is needed.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& range) {
        if (stop.stop_requested()) {
            return;
        }
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            facts[i] = factsOf(layers[first + i]);
        }
    });
    // Blocks skipped after a stop leave default facts behind, so this check must come before facts
    // is read.
    if (stop.stop_requested()) {
        throw Cancelled();
    }

    std::vector<double> retractionCounts;
    std::vector<double> durations;
    std::vector<double> fastestFeedrates;
    retractionCounts.reserve(count);
    durations.reserve(count);
    fastestFeedrates.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        retractionCounts.push_back(double(layers[first + i].retractions.size()));
        durations.push_back(job.duration(static_cast<int>(first + i)).count());
        if (facts[i].fastestExtrusion) {
            fastestFeedrates.push_back(*facts[i].fastestExtrusion);
        }
    }

    const std::optional<double> medianRetractions = median(std::move(retractionCounts));
    const std::optional<double> medianDuration = median(std::move(durations));
    const std::optional<double> medianFeedrate = median(std::move(fastestFeedrates));
    // Without a positive median duration the job gets no anomalies at all, not even retraction
    // spikes.
    if (!medianRetractions || !medianDuration || !(*medianDuration > 0.0)) {
        return {};
    }
    const double R = *medianRetractions;
    const double D = *medianDuration;
    const bool speedRuleOn = medianFeedrate && *medianFeedrate > 0.0;
    const double S = speedRuleOn ? *medianFeedrate : 0.0;
    const double cooling = options.coolingThreshold.count();
    const double coolingLimit = D * coolingFractionOfMedian;

    std::vector<LayerAnomaly> found;
    for (std::size_t i = 0; i < count; ++i) {
        const Layer& layer = layers[first + i];
        const int index = layer.id;
        const double retractions = double(layer.retractions.size());
        const double seconds = job.duration(index).count();

        // With R = 4 and the default options, 12 retractions pass and 13 are reported.
        if (retractions >= double(options.minimumRetractions) && R > 0.0 && retractions > options.highFactor * R) {
            found.push_back({index, LayerAnomaly::Kind::retractionSpike,
                             severityAbove(retractions, options.highFactor * R), retractions, R});
        }
        // The floor spares jobs with short layers: at D = 5 and factor 3, a 20 s layer exceeds 15
        // s but is not reported.
        if (seconds > options.highFactor * D && seconds > longLayerFloorSeconds) {
            found.push_back(
                {index, LayerAnomaly::Kind::longLayer, severityAbove(seconds, options.highFactor * D), seconds, D});
        }
        // Both upper bounds must hold: at D = 20 coolingLimit is 5 s, so a 6 s layer passes
        // despite the default 8 s threshold, while 2 s gives severity 0.6.
        if (seconds > 0.0 && seconds < cooling && seconds < coolingLimit && facts[i].hasExtrusion) {
            found.push_back({index, LayerAnomaly::Kind::tooFastToCool,
                             std::min((coolingLimit - seconds) / coolingLimit, 1.0), seconds, D});
        }
        if (speedRuleOn && facts[i].fastestExtrusion && *facts[i].fastestExtrusion < options.lowFactor * S) {
            const double fastest = *facts[i].fastestExtrusion;
            // Severity is measured from the median, not from the limit: S = 3000 and fastest =
            // 1200 give 0.6.
            found.push_back({index, LayerAnomaly::Kind::speedDrop, std::min((S - fastest) / S, 1.0), fastest, S});
        }
    }

    // Equal severities go in layer order, and the stable sort keeps the rule order within one
    // layer.
    std::stable_sort(found.begin(), found.end(), [](const LayerAnomaly& a, const LayerAnomaly& b) {
        if (a.severity != b.severity) {
            return a.severity > b.severity;
        }
        return a.layerIndex < b.layerIndex;
    });
    if (found.size() > options.limit) {
        found.resize(options.limit);
    }
    return found;
}

} // namespace stratavue::PrintAnalysis
