#pragma once

#include "GcodeAnalysis/AnalysisReport.h"

#include <QString>

#include <optional>

namespace stratavue {

// Where an analysis run stands. Two running phases are equal by fraction, two done phases by
// their report's id, two failed phases by text.
struct AnalysisPhase {
    enum class Kind { running, done, failed, idle };

    Kind kind = Kind::idle;
    double fraction = 0.0;                // running: share of layers examined
    std::optional<AnalysisReport> report; // done: the finished report
    QString failure;                      // failed: the error's text

    static AnalysisPhase idle() { return {}; }
    static AnalysisPhase running(double fraction);
    static AnalysisPhase done(AnalysisReport report);
    static AnalysisPhase failed(QString text);

    bool operator==(const AnalysisPhase& other) const;
};

} // namespace stratavue
