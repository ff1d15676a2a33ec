#pragma once

#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/FrameSink.h"
#include "GcodeExport/PixelSize.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace stratavue {

// Writes frames into an MPEG-4 video: H.264 (libx264) or HEVC (libx265, tagged "hvc1"), 4:2:0,
// at the settings' bit rate and frame rate. Frame i (from 0) is shown at i / frameRate seconds,
// whatever the time its rendering took.
class VideoWriter final : public FrameSink {
public:
    // The encoder works at the settings' resolution rounded down to even (at least 2 × 2); frames
    // of another size are scaled to it. Throws ExportError writerSetupFailed: "format" when the
    // format is not a video format, otherwise as MediaFileOutput says.
    VideoWriter(std::filesystem::path destination, const ExportSettings& settings);
    ~VideoWriter() override;

    void append(const QImage& frame, std::stop_token stop) override;
    std::filesystem::path finish() override;
    void cancel() noexcept override;

    // The size the frames are encoded at.
    PixelSize frameSize() const;
    static PixelSize encodedSize(PixelSize resolution);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::int64_t frameIndex_ = 0;
};

} // namespace stratavue
