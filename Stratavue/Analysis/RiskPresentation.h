#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeAnalysis/RiskKind.h"
#include "GcodeAnalysis/Severity.h"
#include "GcodeRender/RiskOverlay.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <span>

// How every view shows a risk: symbol, measure texts, layer text, spoken line, severity
// colour, and the per-segment overlay of the scene. Pure; any thread.
namespace stratavue::RiskPresentation {

// The icon name that stands for the kind.
QString symbolName(RiskKind kind);
// A measure or threshold in the kind's unit, for the locale ("48°", "12 mm", "1 min 15 s").
QString formattedMeasure(double value, RiskKind kind, const QLocale& locale = QLocale());
// The measure set against the threshold, or against the median for the statistical kinds.
QString measureLine(const Risk& risk, const QLocale& locale = QLocale());
// The layers of the risk counted from 1: "Couche 1", "Couches 5 à 10".
QString layerText(const Risk& risk);
// Kind, severity, layers and measure line in one line.
QString accessibilityText(const Risk& risk, const QLocale& locale = QLocale());
// The scene's risk colour of the severity: blue, orange, red (level = rank + 1).
QColor tint(Severity severity);
// Each segment named by a risk at the highest level naming it (severity rank + 1).
RiskOverlay makeRiskOverlay(std::span<const Risk> risks);

} // namespace stratavue::RiskPresentation
