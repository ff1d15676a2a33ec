#include "GcodeExport/TimelapseDrawers.h"

#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/SceneMesh.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace stratavue {

namespace {

// The share of the available memory the copies beyond the first may take: the export runs beside the
// window, which holds the print and its own scene, and beside whatever else the user has open.
constexpr std::uint64_t availableShareDivisor = 4;

} // namespace

std::size_t TimelapseDrawers::count() const
{
    const std::size_t most = std::max<std::size_t>(1, wanted);
    if (!availableBytes || sceneBytes == 0)
        return most;
    const std::uint64_t beyondFirst = *availableBytes / availableShareDivisor / sceneBytes;
    return static_cast<std::size_t>(std::min<std::uint64_t>(most, 1 + beyondFirst));
}

std::uint64_t uploadedBytes(const PrintJobScene& scene)
{
    std::uint64_t bytes = 0;
    for (const SceneLayer& layer : scene.layers()) {
        bytes += layer.vertexCount() * sizeof(MeshVertex) + layer.indexCount() * sizeof(std::uint32_t);
    }
    return bytes;
}

std::optional<std::uint64_t> availableMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    const std::string key = "MemAvailable:";
    for (std::string line; std::getline(meminfo, line);) {
        if (!line.starts_with(key))
            continue;
        std::istringstream value(line.substr(key.size()));
        std::uint64_t kibibytes = 0;
        if (value >> kibibytes)
            return kibibytes * 1024;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace stratavue
