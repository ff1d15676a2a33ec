#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeAnalysis/RiskKind.h"
#include "GcodeAnalysis/Severity.h"
#include "GcodeRender/RiskOverlay.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

// How every view shows a risk: symbol, measure texts, layer text, spoken line, severity
// colour, and the per-segment overlay of the scene. Pure; any thread.
namespace stratavue::RiskPresentation {

// The icon name that stands for the kind.
QString symbolName(RiskKind kind);
// A measure or threshold in the kind's unit, for the locale ("48°", "12 mm", "1 min 15 s").
QString formattedMeasure(double value, RiskKind kind, const QLocale& locale = QLocale());
// The same with `extraDigits` fraction digits more than the kind's own (durations and counts keep
// theirs).
QString formattedMeasure(double value, RiskKind kind, int extraDigits, const QLocale& locale);

// An overhang finding as the lean from the vertical it stands for, set against the profile's
// maximum overhang angle, which the settings and the advice speak of.
struct OverhangAngles {
    double measure = 0.0;   // degrees
    double threshold = 0.0; // degrees: the profile's angle
    bool atLeast = false;   // the whole line hangs: the wall leans at least `measure`
};
OverhangAngles overhangAngles(const Risk& risk, double maximumOverhangAngle);

// The measure set against the threshold, or against the median for the statistical kinds, with
// the digits that tell them apart when they differ. An overhang reads in degrees against
// `maximumOverhangAngle`, the angle of the profile the analysis ran with.
QString measureLine(const Risk& risk, double maximumOverhangAngle, const QLocale& locale = QLocale());
// A row of a list of risks: one risk, or the infos of one kind together, which would otherwise
// bury the warnings under rows that tell one thing.
struct ListedRow {
    std::vector<std::size_t> members; // positions in the list of risks, in its order; never empty
    LayerRange layers;                // from the lowest first layer to the highest last one
    std::size_t first() const { return members.front(); }
    bool isGroup() const { return members.size() > 1; }
    bool operator==(const ListedRow&) const = default;
};
// The rows that list `risks` (those `shown` keeps): criticals, then warnings, each as found, then
// the infos, one row per kind in the order their first one was found.
std::vector<ListedRow> listedRows(std::span<const Risk> risks, const std::function<bool(const Risk&)>& shown);
// The layers of a row of risks counted from 1.
QString layerText(const ListedRow& row);

// The layers of the risk counted from 1: "Couche 1", "Couches 5 à 10".
QString layerText(const Risk& risk);
// Kind, severity, layers and measure line in one line.
QString accessibilityText(const Risk& risk, double maximumOverhangAngle, const QLocale& locale = QLocale());
// The scene's risk colour of the severity: blue, orange, red (level = rank + 1).
QColor tint(Severity severity);
// Each segment named by a risk at the highest level naming it (severity rank + 1).
RiskOverlay makeRiskOverlay(std::span<const Risk> risks);

} // namespace stratavue::RiskPresentation
