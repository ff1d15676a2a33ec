#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/ExportProgress.h"
#include "GcodeExport/ExportSettings.h"
#include "GcodeRender/StudioStyle.h"

#include <QString>

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace stratavue {

// Renders a print job into a timelapse video or animated GIF: the layers of the settings' range
// grow frame by frame while the camera follows the settings' motion, each frame optionally
// captioned. The export starts when the object is made and runs without blocking the GUI thread:
// the scene is built on a worker, the frames are drawn on drawing threads, several frames at once,
// each thread with a renderer of its own that it sets up and frees, and an encoding thread writes
// them to the file in order. Where the platform allows no OpenGL off the GUI thread
// (openGLOffTheGuiThread()), the GUI thread draws, one frame per turn of its event loop. Make,
// cancel and destroy it on the GUI thread of a running QGuiApplication.
class TimelapseExporter {
public:
    // The caption of a frame from the job's index of its layer, the job's layer count and the time in
    // the print at the frame (the layer's start, plus the part of the layer's duration drawn: the last
    // frame of the whole print says the job's estimated duration). Called on the export's drawing
    // threads (the GUI thread where it draws), one call at a time, frame after frame in the video's
    // order, until those threads end, which may be after the exporter is gone: it must not touch
    // objects of the GUI thread nor what its caller frees.
    using Caption = std::function<QString(std::int64_t layerIndex, std::int64_t layerCount, Seconds elapsed)>;

    // Called on the GUI thread, never after the exporter is gone. progress receives preparing once,
    // rendering(i, n) once each frame i is written, finishing, then finished(file). Otherwise
    // failed is called once with the error: Cancelled, ExportError, or the scene's or renderer's own.
    struct Handlers {
        std::function<void(const ExportProgress&)> progress;
        std::function<void(std::exception_ptr)> failed;
    };

    // Starts the export. A failed or cancelled export leaves nothing at the destination; the
    // destination is not touched before a frame renderer exists. sample: the frames to write in
    // place of the video's, as progresses through it (0 … 1) in the order written, each showing
    // what the video shows there; rendering counts them. drawers: the most threads that draw frames at
    // once (TimelapseDrawers lowers it where memory is short; one where the GUI thread draws); the
    // frames are the same whatever their number.
    TimelapseExporter(std::shared_ptr<const PrintJob> job, StudioStyle studio, glm::vec2 plateSize,
                      ExportSettings settings, std::filesystem::path destination, Caption overlay, Handlers handlers,
                      std::vector<double> sample = {}, std::size_t drawers = defaultDrawers());
    TimelapseExporter(const TimelapseExporter&) = delete;
    TimelapseExporter& operator=(const TimelapseExporter&) = delete;
    // Cancels a running export without waiting for it: no handler is called afterwards. Its threads
    // (a frame being drawn is finished first) are joined off the GUI thread by the application's
    // TimelapseExporterReaper, which then removes what the export wrote; an earlier file at the
    // destination is never touched.
    ~TimelapseExporter();

    // Stops the export; failed(Cancelled) follows once its output is removed. Nothing happens once
    // the export has reported its end.
    void cancel();

    // The drawing threads of an export on this machine: half its cores, at most four, at least one.
    // A software renderer spends most of a frame on one thread before its rasterising threads share
    // the rest, so frames drawn side by side use the cores that one frame leaves idle; each thread
    // holds a frame and the scene's buffers in its own context, hence the small number.
    static std::size_t defaultDrawers();

private:
    class Run;
    std::unique_ptr<Run> run_;
};

} // namespace stratavue
