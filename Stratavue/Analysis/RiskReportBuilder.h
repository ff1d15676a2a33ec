#pragma once

#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/Risk.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/RiskReport.h"

#include <QDate>
#include <QLocale>
#include <QString>

// The texts of the risk report, filled from a finished analysis. Pure; any thread.
namespace stratavue::RiskReportBuilder {

// Title, subtitle (layers, profile, date), score, counts, one row per risk in report order,
// the budget and degraded notices, the footer and the overflow line. An analysis stopped before the
// last layer gets no score, and when it found nothing, a line saying on which layers.
RiskReport report(const AnalysisReport& analysis, const PrintJob& job, const QString& fileName,
                  const QDate& date = QDate::currentDate(), const QLocale& locale = QLocale());
// Level, kind title, layers and measure line of one risk.
RiskReport::Row row(const Risk& risk, const QLocale& locale = QLocale());

} // namespace stratavue::RiskReportBuilder
