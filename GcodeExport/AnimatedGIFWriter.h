#pragma once

#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/FrameSink.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace stratavue {

// Writes frames into an animated GIF that repeats without end. Each frame gets its own palette, so
// no frame is kept once written; frame i (from 0) is shown at i / frameRate seconds rounded to the
// format's hundredths, so every delay is the nearest hundredth below or above 1 / frameRate and
// the whole lasts n / frameRate.
class AnimatedGIFWriter final : public FrameSink {
public:
    // Frames are written at the settings' resolution; frames of another size are scaled to it.
    // Throws ExportError writerSetupFailed: "format" when the format is not GIF, otherwise as
    // MediaFileOutput says.
    AnimatedGIFWriter(std::filesystem::path destination, const ExportSettings& settings);
    ~AnimatedGIFWriter() override;

    // A null frame is skipped and not counted.
    void append(const QImage& frame, std::stop_token stop) override;
    // Throws writerFailed with the failure's description, else "finalize".
    std::filesystem::path finish() override;
    void cancel() noexcept override;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::int64_t frameCount_ = 0;
};

} // namespace stratavue
