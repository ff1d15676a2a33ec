#pragma once

#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeAnalysis/SegmentRef.h"
#include "GcodeCore/MachineLimits.h"
#include "GcodeCore/Segment.h"

#include <cstddef>
#include <cstdint>

#include <numbers>

namespace stratavue {

// What every detector is told about the run.
struct AnalysisContext {
    MaterialProfile profile;
    int layerCount = 0;
    double layerHeight = 0.2; // mm: the job's, or 0.2 when it has none
    bool isDegraded = false;  // no segment of the job extrudes with a typed kind
    // The job's times come from a nominal feed rate (a model cut into contours for its preview),
    // so nothing can be judged from its speeds or durations.
    bool hasNominalTimes = false;
    // What the file itself declares it was sliced for: where it names a limit, the print is held
    // to that limit rather than to the material profile's.
    DeclaredLimits declared{};
    double filamentDiameter = 1.75; // mm
    // How far below a layer (mm) the layers that hold it up may lie: two layer heights, or for a
    // print that rises continuously (a spiral) one turn of its path and a layer height more, and
    // at least the support gap the file declares and a layer height. Zero: two layer heights.
    double supportReach = 0.0;
    // The first extrusion of a typed kind: in a typed file the untyped moves before it are start
    // code (a purge or intro line), no part of the print. {0, 0} in an untyped file.
    SegmentRef firstTypedExtrusion{};
    bool isSpiralVase = false; // the job is one continuous spiral, its layers its turns

    bool operator==(const AnalysisContext&) const = default;

    // Whether a segment of a typed file is start code: untyped and before the first typed extrusion.
    bool isStartCode(const Segment& segment, int layer, std::size_t index) const
    {
        return segment.kind == SegmentKind::unknown &&
               (layer < firstTypedExtrusion.layer ||
                (layer == firstTypedExtrusion.layer && std::int64_t(index) < firstTypedExtrusion.index));
    }

    // Feed rates are written rounded (whole mm/min, or less precise), so a move printed at a
    // declared speed may read up to this share above it.
    static constexpr double declaredRounding = 0.01;
    // A slicer slows a layer down until its own estimate of the layer's time reaches the minimum
    // it declares; ours, with the accelerations and the travels, reads such layers up to this
    // share shorter or longer (PrusaSlicer's towers: 12.3 to 12.7 s against 15).
    static constexpr double declaredLayerTimeSlack = 0.25;

    double outerWallSpeedLimit() const { return declared.outerWallSpeed.value_or(profile.maximumOuterWallSpeed); }
    double volumetricFlowLimit() const { return declared.maxVolumetricSpeed.value_or(profile.maximumVolumetricFlow); }
    double minimumLayerTime() const { return declared.minLayerTime.value_or(profile.minimumLayerTime); }
    // A measure above the limit counts only beyond the rounding slack of a declared one.
    double outerWallSpeedAllowance() const
    {
        return declared.outerWallSpeed ? *declared.outerWallSpeed * (1.0 + declaredRounding)
                                       : profile.maximumOuterWallSpeed;
    }
    double volumetricFlowAllowance() const
    {
        return declared.maxVolumetricSpeed ? *declared.maxVolumetricSpeed * (1.0 + declaredRounding)
                                           : profile.maximumVolumetricFlow;
    }
    double layerTimeAllowance() const
    {
        return declared.minLayerTime ? *declared.minLayerTime * (1.0 - declaredLayerTimeSlack)
                                     : profile.minimumLayerTime;
    }
    // mm² of filament per mm of its length.
    double filamentCrossSection() const
    {
        const double d = filamentDiameter > 0.0 && filamentDiameter < 10.0 ? filamentDiameter : 1.75;
        return std::numbers::pi * d * d / 4.0;
    }
};

} // namespace stratavue
