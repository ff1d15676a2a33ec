#pragma once

#include "GcodeCore/PrintCost.h"
#include "GcodeCore/PrintJob.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace stratavue {

// Two print jobs side by side, metric by metric.
struct PrintJobComparison {
    struct Metric {
        enum class Key : std::uint8_t {
            duration,
            filamentLength,
            filamentMass,
            purgeMass,
            cost,
            layerCount,
            layerHeight,
            segmentCount,
            retractionCount,
            height,
            footprint,
            score,
            criticalRisks,
            warningRisks,
        };

        Key key = Key::duration;
        double left = 0.0;
        double right = 0.0;
        bool lowerIsBetter = true;

        bool operator==(const Metric&) const = default;

        // The key's name ("filamentMass").
        std::string_view id() const;
        double delta() const { return right - left; }
        // (right − left) / left; none when left is 0.
        std::optional<double> relativeDelta() const;
        // A change of at least 1 per cent, or any change away from a left value of 0.
        bool isSignificant() const;
        // Whether a significant change goes the better way; none when not significant.
        std::optional<bool> isImprovement() const;
    };

    std::vector<Metric> metrics;
    bool looksLikeDifferentObjects = false;

    // Significant metrics, largest relative change first (none counts as 0), ties in list order.
    std::vector<Metric> significantMetrics() const;

    // The metrics of two jobs; a cost metric only when rates are given and both jobs have a cost.
    static PrintJobComparison compare(const PrintJob& left, const PrintJob& right,
                                      const std::optional<PrintCost::Rates>& rates = std::nullopt);
};

inline constexpr std::array<PrintJobComparison::Metric::Key, 14> allComparisonMetricKeys{
    PrintJobComparison::Metric::Key::duration,
    PrintJobComparison::Metric::Key::filamentLength,
    PrintJobComparison::Metric::Key::filamentMass,
    PrintJobComparison::Metric::Key::purgeMass,
    PrintJobComparison::Metric::Key::cost,
    PrintJobComparison::Metric::Key::layerCount,
    PrintJobComparison::Metric::Key::layerHeight,
    PrintJobComparison::Metric::Key::segmentCount,
    PrintJobComparison::Metric::Key::retractionCount,
    PrintJobComparison::Metric::Key::height,
    PrintJobComparison::Metric::Key::footprint,
    PrintJobComparison::Metric::Key::score,
    PrintJobComparison::Metric::Key::criticalRisks,
    PrintJobComparison::Metric::Key::warningRisks,
};

std::string_view toString(PrintJobComparison::Metric::Key key);
std::optional<PrintJobComparison::Metric::Key> comparisonMetricKeyFromString(std::string_view text);

} // namespace stratavue
