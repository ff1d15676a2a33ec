#pragma once

#include "GcodeCore/FilamentInfo.h"
#include "GcodeCore/MachineLimits.h"
#include "GcodeCore/SlicerInfo.h"

#include <optional>
#include <string>

namespace stratavue {

// What a file's header tells before its moves: the first element of a loading stream.
struct PrintHeader {
    std::optional<SlicerInfo> slicer;
    std::optional<std::string> printerModel;
    FilamentInfo filament;
    std::optional<double> layerHeight; // mm
    DeclaredLimits declaredLimits;

    bool operator==(const PrintHeader&) const = default;
};

} // namespace stratavue
