#pragma once

#include "GcodeCore/BedArea.h"
#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Duration.h"
#include "GcodeCore/FilamentInfo.h"
#include "GcodeCore/FirmwareDialect.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/LimitChange.h"
#include "GcodeCore/MachineLimits.h"
#include "GcodeCore/MotionEvent.h"
#include "GcodeCore/ParseWarning.h"
#include "GcodeCore/SlicerInfo.h"
#include "GcodeCore/ToolChange.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace stratavue {

// The one model of a print. Built once per load by a reader, then shared immutably
// (std::shared_ptr<const PrintJob>) by every consumer.
struct PrintJob {
    enum class DurationSource : std::uint8_t { slicer, computed };

    std::filesystem::path source;
    std::optional<SlicerInfo> slicer;
    std::optional<std::string> printerModel;
    // The other names the file gives its printer, in the order met: a settings name such as
    // "Creality@K1" beside a "Generic Klipper Printer" model, Cura's machine name.
    std::vector<std::string> printerAliases;
    std::optional<BedArea> declaredBed; // the bed the file declares, in its coordinates
    FilamentInfo filament;
    std::vector<Layer> layers; // layers[i].id == i
    BoundingBox bounds;        // the nozzle's centre line over every extrusion: what the scene frames
    // The printed part: extrusions widened by half their line width, from the first layer's
    // bottom to the top; what sizes show. Empty when nothing is deposited.
    BoundingBox partBounds;
    Seconds estimatedDuration{0.0};
    DurationSource durationSource = DurationSource::computed;
    std::optional<double> layerHeight;
    DeclaredLimits declaredLimits;
    double filamentLength = 0.0;      // mm deposited over the whole print
    double purgeFilamentLength = 0.0; // mm deposited in prime-tower segments
    bool isSpiralVase = false;
    std::vector<int> usedTools{0}; // ascending, never empty
    std::vector<ParseWarning> warnings;
    // What the machine does besides the segments, in file order: extruder-only moves and dwells,
    // and the commands that change its motion limits. Both are placed by segment ordinal: the
    // segments of the layers, taken in order, count from 0.
    std::vector<MotionEvent> motionEvents;
    std::vector<LimitChange> limitChanges;
    // The filament changes that take time of their own (none where the slicer declares no time
    // for them), in file order, placed by segment ordinal as the motion events are.
    std::vector<ToolChange> toolChanges;
    FirmwareDialect firmwareDialect = FirmwareDialect::marlin; // decided once, from the whole file

    // The job a reader built, field by field, with its invariants made to hold: an empty tool
    // list becomes [0] and every layer's id is its index.
    [[nodiscard]] static PrintJob assembled(PrintJob fields);

    double filamentMass() const;
    double purgeMass() const;
    std::size_t segmentCount() const;
    bool isMultiMaterial() const { return usedTools.size() > 1; }
    // Kinds that occur, in allSegmentKinds order.
    std::vector<SegmentKind> presentKinds() const;
    // First source line of each layer → layer id (a later layer wins a shared line).
    std::unordered_map<std::int64_t, int> layerStartLines() const;
    // Wall-clock time of a layer, dwells included; zero outside the list.
    Seconds duration(int layerIndex) const;
    // Grams deposited by layers 0 … layerIndex, whatever their kind, with the filament that the
    // extruder-only moves of those layers lay down; 0 outside the list.
    double depositedMass(int layerIndex) const;
    // The last layer that starts at or before the time (0 before the first); none without layers.
    std::optional<int> layerIndex(Seconds time) const;
    // Millimetres of filament each layer's extruder-only moves lay down (purges, flushes), one entry
    // per layer; they leave no segment.
    std::vector<double> depositsWithoutSegments() const;
    // Seconds each layer's filament changes take, one entry per layer.
    std::vector<double> toolChangeSeconds() const;
    // The layer a segment ordinal falls in: an event before a layer's first segment belongs to that
    // layer, one after the last segment to the last layer. None without layers.
    std::optional<int> layerOfOrdinal(std::int64_t ordinal) const;
};

std::string_view toString(PrintJob::DurationSource source);

} // namespace stratavue
