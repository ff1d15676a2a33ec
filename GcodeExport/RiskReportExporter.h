#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeExport/RiskReport.h"
#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/StudioStyle.h"

#include <QImage>

#include <glm/vec2.hpp>

#include <filesystem>
#include <memory>
#include <stop_token>

namespace stratavue {

// Writes the one-page A4 risk report: header, score, counts, optional notice, a snapshot of the
// print coloured by risk, one row per finding for as many as fit, and a footer. The work comes in
// three steps so that a caller keeps the GUI thread free: the snapshot's scene (any thread), its
// rendering (GUI thread, OpenGL), and the page (any thread).
class RiskReportExporter final {
public:
    static constexpr int snapshotPixels = 500;

    // The print in its risk colours on the plate, as the snapshot shows it. Throws Cancelled once
    // stop is requested, SceneError when a layer cannot be built. Any thread.
    static std::shared_ptr<const PrintJobScene> snapshotScene(const PrintJob& job, const StudioStyle& studio,
                                                              RiskOverlay overlay, glm::vec2 plateSize,
                                                              std::stop_token stop = {});
    // The 500 × 500 picture of that scene from the three-quarter view. Throws GLRenderError when
    // no renderer can be made. GUI thread.
    static QImage renderSnapshot(const std::shared_ptr<const PrintJobScene>& scene);
    // Draws the page and writes it whole (WholeFileWriter), so a failure leaves an existing file
    // as it was. A null snapshot draws the page without one. Throws ExportError: writerSetupFailed
    // with the cause when the file cannot be made, or "pdf" when the page cannot; writerFailed
    // "finalize" when the page cannot be completed, or with the cause when the file cannot be
    // written. Any thread.
    static void writePdf(const RiskReport& report, const QImage& snapshot, const std::filesystem::path& destination);

    // The three steps in a row; returns the destination. GUI thread.
    std::filesystem::path exportReport(const RiskReport& report, const PrintJob& job, const StudioStyle& studio,
                                       RiskOverlay overlay, glm::vec2 plateSize,
                                       const std::filesystem::path& destination);
};

} // namespace stratavue
