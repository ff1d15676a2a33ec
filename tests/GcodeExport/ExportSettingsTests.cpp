/*
 * Pins down the plain values behind an export: presets, formats, camera motions, settings,
 * progress and errors. Most tests walk a table of cases whose expected numbers were worked out in
 * advance, so a changed constant or rounding rule shows up as a wrong row. The parts build on each
 * other: applying a preset copies its resolution, duration and motion into the settings and then
 * applies the GIF width limit, and the size estimate follows from format, resolution, duration and
 * frame rate. Nothing here draws or writes a file.
 */
#include "GcodeExport/CameraMotion.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportFormat.h"
#include "GcodeExport/ExportPreset.h"
#include "GcodeExport/ExportProgress.h"
#include "GcodeExport/ExportSettings.h"

#include <gtest/gtest.h>

#include <chrono>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

// Preset and camera motion keep their defaults, so a test that depends on either must set it
// itself.
ExportSettings settings(ExportFormat format, PixelSize resolution, std::chrono::nanoseconds duration,
                        std::int64_t frameRate)
{
    ExportSettings result;
    result.format = format;
    result.resolution = resolution;
    result.duration = duration;
    result.frameRate = frameRate;
    return result;
}

// Each preset must survive the trip to its raw text and back. Custom has no values of its own,
// which the three lookups report as nullopt rather than as some default.
TEST(ExportPreset, RawValuesAndValuesOfEachPreset)
{
    struct Case {
        ExportPreset preset;
        const char* raw;
        std::optional<PixelSize> resolution;
        std::optional<std::chrono::seconds> duration;
        std::optional<CameraMotion> motion;
    };
    const Case cases[] = {
        {ExportPreset::portrait, "portrait", PixelSize{1080, 1920}, 15s, CameraMotion::orbit(180)},
        {ExportPreset::square, "square", PixelSize{1080, 1080}, 15s, CameraMotion::orbit(360)},
        {ExportPreset::landscape, "landscape", PixelSize{1920, 1080}, 30s, CameraMotion::orbit(120)},
        {ExportPreset::custom, "custom", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toString(c.preset), c.raw);
        EXPECT_EQ(exportPresetFromString(c.raw), c.preset);
        EXPECT_EQ(presetResolution(c.preset), c.resolution);
        EXPECT_EQ(presetDuration(c.preset), c.duration);
        EXPECT_EQ(presetCameraMotion(c.preset), c.motion);
    }
    // The array comparison covers order as well as content, so reordering the presets fails here
    // too.
    EXPECT_EQ(allExportPresets, (std::array{ExportPreset::portrait, ExportPreset::square, ExportPreset::landscape,
                                            ExportPreset::custom}));
    // Parsing is exact: a capital letter, a trailing space, an empty text and an unknown word all
    // give nullopt.
    for (const char* text : {"Portrait", "", "portrait ", "wide"})
        EXPECT_EQ(exportPresetFromString(text), std::nullopt) << text;
}

// H.264 and HEVC share a content type and an extension, so neither identifies the format; that is
// why "mp4" is refused as a raw value below. No maximum width means no limit.
TEST(ExportFormat, RawValuesTypesAndLimits)
{
    struct Case {
        ExportFormat format;
        const char* raw;
        const char* contentType;
        const char* extension;
        std::optional<std::int64_t> maximumWidth;
    };
    const Case cases[] = {
        {ExportFormat::h264, "h264", "video/mp4", "mp4", std::nullopt},
        {ExportFormat::hevc, "hevc", "video/mp4", "mp4", std::nullopt},
        {ExportFormat::gif, "gif", "image/gif", "gif", 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toString(c.format), c.raw);
        EXPECT_EQ(exportFormatFromString(c.raw), c.format);
        EXPECT_EQ(contentType(c.format), c.contentType);
        EXPECT_EQ(fileExtension(c.format), c.extension);
        EXPECT_EQ(maximumWidth(c.format), c.maximumWidth);
    }
    for (const char* text : {"HEVC", "H264", "mp4", ""})
        EXPECT_EQ(exportFormatFromString(text), std::nullopt) << text;
}

// The factor is 0.13 bits per pixel for H.264 and GIF and 0.07 for HEVC. For 1080x1920, 2,073,600
// pixels x 30 x 0.13 gives 8,087,040. The single pixel shows that the result is cut, not rounded:
// 3.9 becomes 3. The 30 is fixed, as bitRate takes no frame rate.
TEST(ExportFormat, BitRateIsBitsPerPixelTimesPixelsTimesThirty)
{
    struct Case {
        ExportFormat format;
        PixelSize resolution;
        std::int64_t bitsPerSecond;
    };
    const Case cases[] = {
        {ExportFormat::h264, {1080, 1920}, 8'087'040}, {ExportFormat::hevc, {1080, 1920}, 4'354'560},
        {ExportFormat::h264, {1080, 1080}, 4'548'960}, {ExportFormat::hevc, {1080, 1080}, 2'449'440},
        {ExportFormat::gif, {1080, 1080}, 4'548'960},  {ExportFormat::h264, {1, 1}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitRate(c.format, c.resolution), c.bitsPerSecond)
            << toString(c.format) << " " << c.resolution.width << "x" << c.resolution.height;
}

// The order of the choices is part of the check. An orbit of 0 degrees still differs from a fixed
// camera, so equality compares the kind of motion and not just the angle.
TEST(CameraMotion, ChoicesAndEquality)
{
    EXPECT_EQ(cameraMotionChoices, (std::array{CameraMotion::fixed(), CameraMotion::orbit(120),
                                               CameraMotion::orbit(180), CameraMotion::orbit(360)}));
    EXPECT_EQ(CameraMotion::orbit(90), CameraMotion::orbit(90));
    EXPECT_NE(CameraMotion::orbit(90), CameraMotion::orbit(91));
    EXPECT_NE(CameraMotion::orbit(0), CameraMotion::fixed());
}

// The offset turns by the orbit's angle times the progress, with progress held between 0 and 1.
// Half of 180 degrees and all of 90 therefore both take (3, 2, 0) to (0, 2, -3). Without the
// clamp, a progress of 3 on a 90 degree orbit would turn 270 degrees and end at (0, 2, 3).
TEST(CameraMotion, OffsetTurnsAboutTheVerticalAxis)
{
    const glm::vec3 start{3, 2, 0};
    struct Case {
        const char* name;
        CameraMotion motion;
        double progress;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {"fixed ignores the progress", CameraMotion::fixed(), 0.7, start},
        {"orbit at the start", CameraMotion::orbit(360), 0.0, start},
        {"a full orbit comes back", CameraMotion::orbit(360), 1.0, start},
        {"a quarter turn takes +X to -Z", CameraMotion::orbit(90), 1.0, {0, 2, -3}},
        {"half way through a half turn", CameraMotion::orbit(180), 0.5, {0, 2, -3}},
        {"progress above 1 is clamped", CameraMotion::orbit(90), 3.0, {0, 2, -3}},
        {"progress below 0 is clamped", CameraMotion::orbit(90), -1.0, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec3 turned = c.motion.offset(start, c.progress);
        // The turned coordinates get an absolute tolerance because the cosine of a right angle is
        // not exactly zero in floating point, and a relative comparison against 0 would reject the
        // tiny remainder. The height is not turned, so it is held to a tighter check.
        EXPECT_NEAR(turned.x, c.expected.x, 1e-5);
        EXPECT_FLOAT_EQ(turned.y, c.expected.y);
        EXPECT_NEAR(turned.z, c.expected.z, 1e-5);
    }
    // +Z turns towards +X.
    const glm::vec3 fromZ = CameraMotion::orbit(90).offset({0, 0, 1}, 1.0);
    // A second axis confirms the sense of rotation: +Z goes to +X just as +X goes to -Z.
    EXPECT_NEAR(fromZ.x, 1, 1e-6);
    EXPECT_NEAR(fromZ.z, 0, 1e-6);
}

// The count is duration times frame rate, rounded, with a floor of one frame. At 30 frames a
// second, 10 ms is 0.3 frame and would round to none, so the floor gives 1; a zero duration or a
// zero rate ends the same way. The 2.5 case is the one that proves halves round away from zero,
// since rounding to even would give 2, while 0.5 would reach 1 through the floor anyway.
TEST(ExportSettings, FrameCountRoundsHalfAwayAndIsAtLeastOne)
{
    struct Case {
        std::chrono::nanoseconds duration;
        std::int64_t frameRate;
        std::int64_t frames;
    };
    const Case cases[] = {
        {15s, 30, 450}, {30s, 24, 720}, {0s, 30, 1}, {10ms, 30, 1}, {50ms, 10, 1}, // 0.5 frame rounds up
        {1250ms, 2, 3},                                                            // 2.5 frames
        {1249ms, 2, 2}, {15s, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings(ExportFormat::h264, {1080, 1920}, c.duration, c.frameRate).frameCount(), c.frames)
            << c.duration.count() << " ns at " << c.frameRate;
}

// The height is scaled by 640 over the width, rounded, then lowered to an even number. 1080x1920
// gives 1137.8, hence 1138; 641x480 gives 479.3, hence 479 and then 478. A GIF of 640 or less is
// not enlarged, and video formats keep even an odd height.
TEST(ExportSettings, GIFsWiderThan640AreScaledToAnEvenHeight)
{
    struct Case {
        ExportFormat format;
        PixelSize before;
        PixelSize after;
    };
    const Case cases[] = {
        {ExportFormat::gif, {1080, 1920}, {640, 1138}},   {ExportFormat::gif, {1080, 1080}, {640, 640}},
        {ExportFormat::gif, {1920, 1080}, {640, 360}},    {ExportFormat::gif, {641, 480}, {640, 478}},
        {ExportFormat::gif, {640, 1000}, {640, 1000}},    {ExportFormat::gif, {320, 200}, {320, 200}},
        {ExportFormat::h264, {1920, 1080}, {1920, 1080}}, {ExportFormat::hevc, {4000, 3001}, {4000, 3001}},
    };
    for (const Case& c : cases) {
        ExportSettings value = settings(c.format, c.before, 15s, 30);
        value.clampForGIF();
        EXPECT_EQ(value.resolution, c.after) << toString(c.format) << " " << c.before.width << "x" << c.before.height;
    }
}

// The frame rate belongs to no preset, so it stays at 24 throughout.
TEST(ExportSettings, ApplyingAPresetTakesItsValuesThenLimitsAGIF)
{
    ExportSettings video = settings(ExportFormat::h264, {800, 600}, 7s, 24);
    video.apply(ExportPreset::portrait);
    EXPECT_EQ(video.preset, ExportPreset::portrait);
    EXPECT_EQ(video.resolution, (PixelSize{1080, 1920}));
    EXPECT_EQ(video.duration, 15s);
    EXPECT_EQ(video.cameraMotion, CameraMotion::orbit(180));
    EXPECT_EQ(video.frameRate, 24);

    // The order matters: limiting the old 800x600 first and then taking the preset would leave the
    // GIF at 1080x1920.
    ExportSettings gif = settings(ExportFormat::gif, {800, 600}, 7s, 24);
    gif.apply(ExportPreset::portrait);
    EXPECT_EQ(gif.resolution, (PixelSize{640, 1138}));

    // Custom keeps what was there but still limits a GIF.
    ExportSettings custom = settings(ExportFormat::gif, {1280, 720}, 7s, 24);
    // Set explicitly so that the check below does not depend on the default motion.
    custom.cameraMotion = CameraMotion::fixed();
    custom.apply(ExportPreset::custom);
    EXPECT_EQ(custom.preset, ExportPreset::custom);
    EXPECT_EQ(custom.resolution, (PixelSize{640, 360}));
    EXPECT_EQ(custom.duration, 7s);
    EXPECT_EQ(custom.cameraMotion, CameraMotion::fixed());
}

TEST(ExportSettings, EstimatedByteCounts)
{
    struct Case {
        ExportFormat format;
        PixelSize resolution;
        std::int64_t frameRate;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {ExportFormat::h264, {1080, 1920}, 30, 15'163'200}, {ExportFormat::hevc, {1080, 1920}, 30, 8'164'800},
        {ExportFormat::h264, {1080, 1920}, 24, 12'130'560}, {ExportFormat::gif, {640, 1138}, 30, 39'329'280},
        {ExportFormat::h264, {1080, 1920}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings(c.format, c.resolution, 15s, c.frameRate).estimatedByteCount(), c.bytes)
            << toString(c.format) << " at " << c.frameRate;
}

// Rendering with no frames expected has no meaningful share, so it gives nullopt instead of
// dividing by zero. Finishing reports a fixed 0.98, leaving 1.0 for the finished state.
TEST(ExportProgress, Fractions)
{
    EXPECT_EQ(ExportProgress::preparing().fraction(), 0.0);
    EXPECT_EQ(ExportProgress::rendering(3, 4).fraction(), 0.75);
    EXPECT_EQ(ExportProgress::rendering(0, 0).fraction(), std::nullopt);
    EXPECT_EQ(ExportProgress::finishing().fraction(), 0.98);
    EXPECT_EQ(ExportProgress::finished("/tmp/a.mp4").fraction(), 1.0);
}

// The code name stays the same whatever the detail text, yet equality does compare that text: two
// writer failures with different details are different errors.
TEST(ExportError, CodeNamesLeaveThePayloadOut)
{
    EXPECT_EQ(ExportError(ExportError::Code::writerFailed, "append").codeName(), "writerFailed");
    EXPECT_EQ(ExportError(ExportError::Code::writerSetupFailed, "gif").codeName(), "writerSetupFailed");
    EXPECT_EQ(ExportError(ExportError::Code::noFrames).codeName(), "noFrames");
    EXPECT_EQ(ExportError(ExportError::Code::writerFailed, "a"), ExportError(ExportError::Code::writerFailed, "a"));
    EXPECT_NE(ExportError(ExportError::Code::writerFailed, "a"), ExportError(ExportError::Code::writerFailed, "b"));
}

} // namespace
} // namespace stratavue
