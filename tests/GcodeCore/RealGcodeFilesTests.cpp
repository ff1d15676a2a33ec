#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseError.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace stratavue;

TEST(RealGcodeFilesProbe, Print)
{
    for (const char* name : {"cube-prusaslicer-0.2mm.gcode", "cube-cura-0.2mm.gcode",
                             "real/mini_cube_prusaslicer2.6.0_mini.gcode", "real/mini_cube_prusaslicer2.8.1_mk4s.gcode"}) {
        const auto job = GcodeParser().parseSynchronously(std::filesystem::path(STRATAVUE_FIXTURES_DIR) / name, {});
        float maxRetraction = 0;
        double retracted = 0;
        for (const auto& l : job.layers)
            for (const auto& r : l.retractions) { maxRetraction = std::max(maxRetraction, r.length); retracted += r.length; }
        std::printf("%s: slicer %s %s layers %zu lh %g dur %g (%s) fil %.3f purge %.3f maxRetr %g totalRetr %g bounds (%g %g %g)-(%g %g %g) segs %zu z0 %g zlast %g\n",
                    name, job.slicer ? job.slicer->name.c_str() : "-", job.slicer && job.slicer->version ? job.slicer->version->c_str() : "-",
                    job.layers.size(), job.layerHeight.value_or(-1), job.estimatedDuration.count(), std::string(toString(job.durationSource)).c_str(),
                    job.filamentLength, job.purgeFilamentLength, maxRetraction, retracted, job.bounds.min.x, job.bounds.min.y, job.bounds.min.z,
                    job.bounds.max.x, job.bounds.max.y, job.bounds.max.z, job.segmentCount(), job.layers.front().z, job.layers.back().z);
        for (const auto& w : job.warnings) std::printf("  warning %s %lld %lld %s\n", std::string(w.codeName()).c_str(), (long long)w.count(), (long long)w.firstLine(), w.command().c_str());
        std::printf("  printer %s material %s colours %zu\n", job.printerModel.value_or("-").c_str(), std::string(toString(job.filament.material)).c_str(), job.filament.toolColors.size());
    }
}
