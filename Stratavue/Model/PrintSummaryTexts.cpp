/*
 * Turns the figures of a print job into short texts in the reader's locale. Two number helpers,
 * one trimming decimals and one rounding to whole numbers, feed the texts for size, filament,
 * layers and purge; the summary line then joins several of these into one string. The wording
 * itself comes from AppStrings, and missing values get a placeholder text or are left out. The
 * functions keep no state between calls, so they can be called in any order.
 */
#include "Stratavue/Model/PrintSummaryTexts.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace stratavue {

// Formats with a fixed number of decimals, then strips trailing zeros and a point left bare: with
// 2 digits, 0.2 goes from "0.20" to "0.2", and 3 from "3.00" to "3". Point and zero are the
// locale's own, as neither is the same everywhere.
QString decimalText(double value, int maxFractionDigits, const QLocale& locale)
{
    QString text = locale.toString(value, 'f', maxFractionDigits);
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    const qsizetype at = text.lastIndexOf(point);
    // Without a decimal point the zeros belong to the whole part: the loop below would cut "100"
    // down to "1".
    if (maxFractionDigits <= 0 || at < 0) {
        return text;
    }
    while (text.size() > at + point.size() && text.endsWith(zero)) {
        text.chop(zero.size());
    }
    if (text.size() == at + point.size()) {
        text.truncate(at);
    }
    return text;
}

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3). NaN and both infinities give 0;
// finite values too large for the type saturate.
std::int64_t roundedWhole(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    // Slightly below the 64-bit maximum of about 9.22e18, so llround never gets a value it cannot
    // represent.
    constexpr double limit = 9.0e18;
    if (std::abs(value) >= limit) {
        return value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return std::llround(value);
}

QString groupedInteger(std::int64_t value, const QLocale& locale)
{
    return locale.toString(static_cast<qlonglong>(value));
}

QString formattedDimension(float millimetres, const QLocale& locale)
{
    return decimalText(static_cast<double>(millimetres), 1, locale);
}

QString dimensionsText(const PrintJob& job, const QLocale& locale)
{
    // The printed part's size, not the nozzle's path: half a line narrower on every side.
    const glm::vec3 size = job.partBounds.size();
    // One axis that is not finite discards all three figures.
    if (job.partBounds.isEmpty() || !std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z)) {
        return AppStrings::summaryNoDimensions();
    }
    return AppStrings::dimensions(formattedDimension(size.x, locale), formattedDimension(size.y, locale),
                                  formattedDimension(size.z, locale));
}

QString filamentSummaryText(const PrintJob& job, const QLocale& locale)
{
    // Negated so that NaN takes this branch too, along with zero and negative lengths.
    if (!(job.filamentLength > 0.0)) {
        return AppStrings::summaryNoFilament();
    }
    // Millimetres to metres with one fixed decimal, zero kept: 12000 gives "12.0".
    const QString metres = locale.toString(job.filamentLength / 1000.0, 'f', 1);
    // An unknown material has no label worth showing: its code is a bare "?".
    if (job.filament.material == FilamentInfo::Material::unknown)
        return AppStrings::filamentSummaryWithoutMaterial(metres, roundedWhole(job.filamentMass()));
    const QString material = QString::fromUtf8(toString(job.filament.material));
    return AppStrings::filamentSummary(metres, roundedWhole(job.filamentMass()), material);
}

QString slicerSummaryText(const PrintJob& job)
{
    if (!job.slicer) {
        return AppStrings::summaryNoSlicer();
    }
    QString line = QString::fromStdString(job.slicer->name);
    if (job.slicer->version) {
        line += QLatin1Char(' ') + QString::fromStdString(*job.slicer->version);
    }
    return line;
}

QString printSummaryLine(const PrintJob& job, const PrintDuration& duration, const QLocale& locale)
{
    QStringList parts;
    // Without a slicer the part is dropped here, rather than showing the placeholder
    // slicerSummaryText() would return.
    if (job.slicer) {
        parts.append(slicerSummaryText(job));
    }
    parts.append(AppStrings::layerCount(static_cast<std::int64_t>(job.layers.size())));
    parts.append(formattedDuration(duration));
    if (job.filamentMass() > 0.0) {
        parts.append(AppStrings::grams(roundedWhole(job.filamentMass())));
    }
    parts.append(dimensionsText(job, locale));
    // A print that deposits almost nothing says so where its figures are read.
    for (const ParseWarning& warning : job.warnings) {
        if (warning.depositsNothing()) {
            parts.append(AppStrings::message(warning));
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString printTitle(const std::filesystem::path& source)
{
    // stem() keeps a leading dot, so ".gcode" stays a name rather than becoming empty.
    return QString::fromStdString(source.filename().stem().string());
}

QString layersSummaryText(const PrintJob& job, const QLocale& locale)
{
    const auto count = static_cast<std::int64_t>(job.layers.size());
    if (job.layerHeight) {
        return AppStrings::layersWithHeight(count, decimalText(*job.layerHeight, 2, locale));
    }
    return AppStrings::layerCount(count);
}

QString purgeSummaryText(const PrintJob& job, const QLocale& locale)
{
    // The share is by length, 1500 of 10000 giving 15 percent; a job without filament shows 0
    // instead of dividing by zero.
    const double share = job.filamentLength > 0.0 ? job.purgeFilamentLength / job.filamentLength * 100.0 : 0.0;
    return AppStrings::purgeSummary(roundedWhole(job.purgeMass()), locale.toString(share, 'f', 0));
}

} // namespace stratavue
