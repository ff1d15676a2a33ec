#pragma once

#include "GcodeCore/PrintDuration.h"
#include "GcodeCore/PrintJob.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <filesystem>

// The short lines that sum a print up, shared by the inspector's summary, the share card and
// the command-line summary. Pure functions; any thread. Numbers follow `locale`.
namespace stratavue {

// A length in millimetres with at most one fraction digit, none when it is whole at one digit.
QString formattedDimension(float millimetres, const QLocale& locale = QLocale());
// "x × y × z mm" of the printed part (`PrintJob::partBounds`); the unknown-size text when the
// print deposits nothing.
QString dimensionsText(const PrintJob& job, const QLocale& locale = QLocale());
// "2,3 m · 7 g PLA"; the no-filament text when the print extrudes nothing.
QString filamentSummaryText(const PrintJob& job, const QLocale& locale = QLocale());
// The slicer's name and version, or the unknown-slicer text.
QString slicerSummaryText(const PrintJob& job);
// The print file's name without its last extension ("bracket.final.gcode" gives "bracket.final").
QString printTitle(const std::filesystem::path& source);
// The one-line summary of the command line: "PrusaSlicer 2.5.0 · 100 couches · 28 min · 4 g ·
// 20 × 20 × 20 mm", parts joined by " · "; the slicer only when the file names one, the mass only
// when it is above 0. The duration is the one to show (PrintDuration), not the reader's clock.
QString printSummaryLine(const PrintJob& job, const PrintDuration& duration, const QLocale& locale = QLocale());
// "150 × 0,2 mm" when the layer height is known, else "150 couches".
QString layersSummaryText(const PrintJob& job, const QLocale& locale = QLocale());
// "12 g · 5 %": the purge's grams and its share of the filament length (0 % without filament).
QString purgeSummaryText(const PrintJob& job, const QLocale& locale = QLocale());
// An integer with the locale's digit grouping.
QString groupedInteger(std::int64_t value, const QLocale& locale = QLocale());
// A number with 0 to `maxFractionDigits` fraction digits: trailing zeros are dropped.
QString decimalText(double value, int maxFractionDigits, const QLocale& locale = QLocale());
// Rounds to the nearest whole number, halves away from zero; 0 for a value that is not finite.
std::int64_t roundedWhole(double value);

} // namespace stratavue
