#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace stratavue {

// The texts of the one-page risk report, prepared by the caller. A plain value; any thread.
struct RiskReport {
    // Raw values match the analysis severities.
    enum class Level : int { info = 0, warning = 1, critical = 2 };

    struct Row {
        Level level = Level::info;
        QString title;   // the kind of finding
        QString layers;  // the layers concerned
        QString measure; // the measured value against its reference

        bool operator==(const Row&) const = default;
    };

    QString title;    // the file's name; nothing drawn when empty
    QString subtitle; // layer count, profile and date
    // Out of 100; none for an analysis that stopped before the last layer, whose score would speak
    // for layers nobody examined: a dash is drawn instead.
    std::optional<int> score;
    std::vector<QString> counts; // one text per severity present, drawn on one line
    std::vector<Row> rows;       // in the order drawn
    // Drawn where the rows start when there is none: what an analysis that stopped early found.
    std::optional<QString> noRowsLine;
    std::optional<QString> notice;
    QString footer;
    // The closing line for that many rows left off the page; callable from any thread.
    std::function<QString(std::int64_t)> overflow;

    // Every field but overflow.
    bool operator==(const RiskReport& other) const;

    // The level of a raw value (0, 1, 2); none for any other.
    static std::optional<Level> level(int rawValue);
};

} // namespace stratavue
