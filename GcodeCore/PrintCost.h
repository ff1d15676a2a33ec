#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintJob.h"

#include <optional>

namespace stratavue {

// What a print costs in filament and electricity, in the currency of the rates.
struct PrintCost {
    // The user's prices; the member defaults are the standard rates.
    struct Rates {
        double spoolPrice = 22.0;    // money per spool
        double spoolWeight = 1000.0; // grams of filament per spool
        double energyPrice = 0.25;   // money per kWh
        double printerPower = 120.0; // watts drawn while printing

        bool operator==(const Rates&) const = default;

        static Rates defaultRates() { return Rates{}; }
        // A cost can be estimated only with a positive spool price and weight.
        bool isUsable() const { return spoolPrice > 0.0 && spoolWeight > 0.0; }
    };

    double filament = 0.0;
    double energy = 0.0; // never negative

    bool operator==(const PrintCost&) const = default;

    double total() const { return filament + energy; }

    // The cost of the job over the given duration (the job's estimated duration when none);
    // none when the rates are unusable, the job has no filament mass or a figure is not finite.
    static std::optional<PrintCost> estimate(const PrintJob& job, const Rates& rates,
                                             std::optional<Seconds> duration = std::nullopt);
};

} // namespace stratavue
