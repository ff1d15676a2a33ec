/*
 * Prices a print from its filament mass and running time, and gives no result when an input or a
 * figure is unusable.
 */
#include "GcodeCore/PrintCost.h"

#include <cmath>

namespace stratavue {

std::optional<PrintCost> PrintCost::estimate(const PrintJob& job, const Rates& rates, std::optional<Seconds> duration)
{
    if (!rates.isUsable()) {
        return std::nullopt;
    }
    const double mass = job.filamentMass();
    // Written as a negation so that a NaN mass is refused too.
    if (!(mass > 0.0)) {
        return std::nullopt;
    }
    const double filament = rates.spoolPrice * (mass / rates.spoolWeight);
    // Whole seconds only: the fraction of a second is dropped.
    const double hours = std::trunc(duration.value_or(job.estimatedDuration).count()) / 3600.0;
    // Watts × hours / 1000 is kWh: 120 W for 2 h is 0.24 kWh.
    const double energy = rates.energyPrice * (rates.printerPower * hours / 1000.0);
    if (!std::isfinite(filament) || !std::isfinite(energy)) {
        return std::nullopt;
    }
    return PrintCost{filament, energy > 0.0 ? energy : 0.0};
}

} // namespace stratavue
