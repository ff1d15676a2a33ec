/*
 * Builds the phase values of an analysis run and compares them. Each factory fills only the field
 * that belongs to its kind, and equality reads only that field.
 */
#include "Stratavue/Analysis/AnalysisPhase.h"

#include <utility>

namespace stratavue {

AnalysisPhase AnalysisPhase::running(double fraction)
{
    AnalysisPhase phase;
    phase.kind = Kind::running;
    phase.fraction = fraction;
    return phase;
}

AnalysisPhase AnalysisPhase::done(AnalysisReport report)
{
    AnalysisPhase phase;
    phase.kind = Kind::done;
    phase.report = std::move(report);
    return phase;
}

AnalysisPhase AnalysisPhase::failed(QString text)
{
    AnalysisPhase phase;
    phase.kind = Kind::failed;
    phase.failure = std::move(text);
    return phase;
}

bool AnalysisPhase::operator==(const AnalysisPhase& other) const
{
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::running:
        return fraction == other.fraction;
    case Kind::done:
        // Equal presence is checked first, so other.report is read only when both hold a report;
        // two done phases without one are equal.
        return report.has_value() == other.report.has_value() && (!report || report->id == other.report->id);
    case Kind::failed:
        return failure == other.failure;
    case Kind::idle:
        return true;
    }
    return false;
}

} // namespace stratavue
