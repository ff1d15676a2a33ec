#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace stratavue {

// How far an export has got: preparing once, rendering after each frame, finishing while the file
// is closed, finished with the written file.
struct ExportProgress {
    enum class Stage { preparing, rendering, finishing, finished };

    Stage stage = Stage::preparing;
    // Rendering: frames done so far and frames in all.
    std::int64_t frame = 0;
    std::int64_t total = 0;
    // Finished: the written file.
    std::filesystem::path file;

    static ExportProgress preparing() { return {}; }
    static ExportProgress rendering(std::int64_t frame, std::int64_t total)
    {
        return {Stage::rendering, frame, total, {}};
    }
    static ExportProgress finishing() { return {Stage::finishing, 0, 0, {}}; }
    static ExportProgress finished(std::filesystem::path file) { return {Stage::finished, 0, 0, std::move(file)}; }

    // 0 while preparing, frame / total while rendering (none without frames), 0.98 while finishing, 1 at the end.
    std::optional<double> fraction() const;
};

} // namespace stratavue
