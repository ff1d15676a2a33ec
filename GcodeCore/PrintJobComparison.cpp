/*
 * Pairs up the figures of two jobs and picks out those that differ enough to matter. compare()
 * fills the list in a fixed order, leaving out cost and purge mass where they do not apply; each
 * metric then judges its own pair, and significantMetrics() filters and ranks them. The left job
 * is the baseline of the relative changes, so swapping the jobs changes the percentages as well as
 * the signs.
 */
#include "GcodeCore/PrintJobComparison.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

using Key = PrintJobComparison::Metric::Key;

// Indexed by the key's enum value, and read in step with allComparisonMetricKeys when a name is
// looked up. A new key must take the same position in the enum and in both arrays, or names and
// keys no longer match.
constexpr std::array<std::string_view, 14> keyNames{
    "duration",     "filamentLength",  "filamentMass", "purgeMass", "cost",  "layerCount",    "layerHeight",
    "segmentCount", "retractionCount", "height",       "footprint", "score", "criticalRisks", "warningRisks",
};

constexpr double significantChange = 0.01;
// Larger footprint over smaller; the ratio must exceed this, not just reach it.
constexpr double differentObjectsRatio = 1.5;

double retractionCount(const PrintJob& job)
{
    std::size_t count = 0;
    for (const Layer& layer : job.layers) {
        count += layer.retractions.size();
    }
    return double(count);
}

// The printed part's measures; none for a print that deposits nothing.
glm::vec3 partSize(const PrintJob& job)
{
    const glm::vec3 size = job.partBounds.size();
    // One side that is not finite zeroes all three, so the height and footprint read 0 and
    // compare() skips its ratio test.
    return std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z) ? size : glm::vec3(0.0f);
}

double footprint(const PrintJob& job)
{
    const glm::vec3 size = partSize(job);
    return double(size.x * size.y);
}

} // namespace

std::string_view toString(Key key) { return keyNames[static_cast<std::size_t>(key)]; }

std::optional<Key> comparisonMetricKeyFromString(std::string_view text)
{
    for (std::size_t i = 0; i < keyNames.size(); ++i) {
        if (keyNames[i] == text) {
            return allComparisonMetricKeys[i];
        }
    }
    return std::nullopt;
}

std::string_view PrintJobComparison::Metric::id() const { return toString(key); }

std::optional<double> PrintJobComparison::Metric::relativeDelta() const
{
    if (left == 0.0) {
        return std::nullopt;
    }
    return (right - left) / left;
}

bool PrintJobComparison::Metric::isSignificant() const
{
    if (left == 0.0) {
        return right != 0.0;
    }
    // The sign is dropped, so drops count like rises: 200 to 202 is 0.01 and significant, 200 to
    // 201 is 0.005 and is not.
    return std::abs((right - left) / left) >= significantChange;
}

std::optional<bool> PrintJobComparison::Metric::isImprovement() const
{
    if (!isSignificant()) {
        return std::nullopt;
    }
    const double change = right - left;
    // For a metric where lower is better, 100 to 90 is a change of -10 and an improvement.
    return lowerIsBetter ? change < 0.0 : change > 0.0;
}

std::vector<PrintJobComparison::Metric> PrintJobComparison::significantMetrics() const
{
    std::vector<Metric> result;
    for (const Metric& metric : metrics) {
        if (metric.isSignificant()) {
            result.push_back(metric);
        }
    }
    // A change away from 0 has no ratio, so it is kept but ranks behind the changes that have one.
    const auto magnitude = [](const Metric& metric) { return std::abs(metric.relativeDelta().value_or(0.0)); };
    std::stable_sort(result.begin(), result.end(),
                     [&](const Metric& a, const Metric& b) { return magnitude(a) > magnitude(b); });
    return result;
}

PrintJobComparison PrintJobComparison::compare(const PrintJob& left, const PrintJob& right,
                                               const std::optional<PrintCost::Rates>& rates)
{
    PrintJobComparison comparison;
    auto add = [&](Key key, double leftValue, double rightValue, bool lowerIsBetter) {
        comparison.metrics.push_back(Metric{key, leftValue, rightValue, lowerIsBetter});
    };

    add(Key::duration, left.estimatedDuration.count(), right.estimatedDuration.count(), true);
    if (rates) {
        const auto leftCost = PrintCost::estimate(left, *rates);
        const auto rightCost = PrintCost::estimate(right, *rates);
        // Both or neither: a cost on one side only would be set against a made-up 0.
        if (leftCost && rightCost) {
            add(Key::cost, leftCost->total(), rightCost->total(), true);
        }
    }
    add(Key::filamentLength, left.filamentLength, right.filamentLength, true);
    add(Key::filamentMass, left.filamentMass(), right.filamentMass(), true);
    // One job with a purge is enough; the other then stands at 0.
    if (left.purgeMass() > 0.0 || right.purgeMass() > 0.0) {
        add(Key::purgeMass, left.purgeMass(), right.purgeMass(), true);
    }
    add(Key::layerCount, double(left.layers.size()), double(right.layers.size()), false);
    add(Key::layerHeight, left.layerHeight.value_or(0.0), right.layerHeight.value_or(0.0), false);
    add(Key::segmentCount, double(left.segmentCount()), double(right.segmentCount()), false);
    add(Key::retractionCount, retractionCount(left), retractionCount(right), true);
    add(Key::height, double(partSize(left).z), double(partSize(right).z), false);
    const double leftFootprint = footprint(left);
    const double rightFootprint = footprint(right);
    add(Key::footprint, leftFootprint, rightFootprint, false);

    // Both areas must be positive before dividing. Larger over smaller makes the test independent
    // of the order of the jobs: 100 × 100 mm against 80 × 80 mm is 10000 / 6400 = 1.5625, above
    // the limit.
    if (leftFootprint > 0.0 && rightFootprint > 0.0) {
        comparison.looksLikeDifferentObjects =
            std::max(leftFootprint, rightFootprint) / std::min(leftFootprint, rightFootprint) > differentObjectsRatio;
    }
    return comparison;
}

} // namespace stratavue
