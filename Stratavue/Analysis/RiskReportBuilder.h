#pragma once

#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/Risk.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/RiskReport.h"
#include "Stratavue/Analysis/RiskPresentation.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <span>

// The texts of the risk report, filled from a finished analysis. Pure; any thread.
namespace stratavue::RiskReportBuilder {

// Title, subtitle (layers, profile, date), score, counts, the rows as the analysis tab lists them,
// the budget and degraded notices, the footer and the overflow line. An analysis stopped before the
// last layer gets no score, and when it found nothing, a line saying on which layers.
RiskReport report(const AnalysisReport& analysis, const PrintJob& job, const QString& fileName,
                  const QDate& date = QDate::currentDate(), const QLocale& locale = QLocale());
// Level, kind title, layers and measure line of one risk, an overhang read against
// `maximumOverhangAngle`.
RiskReport::Row row(const Risk& risk, double maximumOverhangAngle, const QLocale& locale = QLocale());
// The same for a row of `risks`; a row of several risks has their layers and their count.
RiskReport::Row row(std::span<const Risk> risks, const RiskPresentation::ListedRow& listed, double maximumOverhangAngle,
                    const QLocale& locale = QLocale());

} // namespace stratavue::RiskReportBuilder
