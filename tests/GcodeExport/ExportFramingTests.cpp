// What the exported files show: the print whole and in the middle of the frame, at every angle of
// the camera's turn, read back from the written GIF and MPEG-4 files and from the card's PNG.
#include "GcodeExport/ExportError.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/PrintCardExporter.h"
#include "GcodeExport/PrintFraming.h"
#include "GcodeExport/TimelapseExporter.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/GcodeExport/MediaReading.h"
#include "tests/support/OpenGLTest.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stratavue {
namespace {

using ExportFraming = test::OpenGLTest;

const glm::vec2 plateSize(250.0f, 210.0f);

// A print's own colours (walls, infill, bridges, supports) stand out from the greys of the backdrop,
// ground and plate by their saturation; the skirt's teal and the purge lines are left out by hue, as
// they lie outside the print's bounds.
bool isPrintColour(QRgb pixel)
{
    const QColor colour = QColor::fromRgb(pixel);
    if (colour.hsvSaturation() < 90 || colour.value() < 40)
        return false;
    const int hue = colour.hsvHue();
    return !(hue >= 160 && hue <= 190);
}

// Where the print's pixels lie, and their centre; none when the frame holds none.
struct PrintPixels {
    QRect bounds;
    QPointF centre;
};

std::optional<PrintPixels> printPixels(const QImage& frame)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    PrintPixels found;
    double sumX = 0.0;
    double sumY = 0.0;
    long count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!isPrintColour(row[x]))
                continue;
            found.bounds |= QRect(x, y, 1, 1);
            sumX += x;
            sumY += y;
            ++count;
        }
    }
    // A few stray pixels of compression are no print.
    if (count < 50)
        return std::nullopt;
    found.centre = QPointF(sumX / static_cast<double>(count), sumY / static_cast<double>(count));
    return found;
}

// The print's pixels are inside the window with some of the margin left, the middle of their extent
// near the window's middle.
void expectFramed(const QImage& frame, const QRect& window, const std::string& what)
{
    SCOPED_TRACE(what);
    const auto print = printPixels(frame);
    ASSERT_TRUE(print) << "the print shows";
    const int margin = static_cast<int>(std::lround(0.03 * std::min(window.width(), window.height())));
    EXPECT_GE(print->bounds.left(), window.left() + margin);
    EXPECT_LE(print->bounds.right(), window.right() - margin);
    EXPECT_GE(print->bounds.top(), window.top() + margin);
    EXPECT_LE(print->bounds.bottom(), window.bottom() - margin);
    const QPointF middle = QRectF(print->bounds).center();
    EXPECT_NEAR(middle.x(), QRectF(window).center().x(), 0.08 * window.width());
    EXPECT_NEAR(middle.y(), QRectF(window).center().y(), 0.08 * window.height());
    // The print is no sliver: it takes a good part of the window's narrower side.
    EXPECT_GT(std::max(print->bounds.width(), print->bounds.height()),
              0.45 * std::min(window.width(), window.height()));
}

struct Outcome {
    bool ended = false;
    std::exception_ptr failure;
};

// Runs an export to its end; false, with the test failed, when it did not finish.
bool runExport(const std::shared_ptr<const PrintJob>& job, const ExportSettings& settings,
               const std::filesystem::path& destination)
{
    Outcome outcome;
    TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, settings, destination, {},
                               {[&outcome](const ExportProgress& progress) {
                                    if (progress.stage == ExportProgress::Stage::finished)
                                        outcome.ended = true;
                                },
                                [&outcome](std::exception_ptr error) {
                                    outcome.ended = true;
                                    outcome.failure = error;
                                }});
    if (!test::waitUntil([&] { return outcome.ended; }, std::chrono::minutes(3))) {
        ADD_FAILURE() << "the export did not end";
        return false;
    }
    if (outcome.failure) {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the export failed: " << error.what();
        }
        return false;
    }
    return true;
}

// The fixture as read, less its segments of no known kind: the slicer's intro and purge lines, which
// lie outside the print's bounds by design and would be found by colour where the frame shows them.
std::shared_ptr<const PrintJob> withoutIntroLines(const PrintJob& job)
{
    PrintJob stripped = job;
    for (Layer& layer : stripped.layers) {
        std::vector<Segment> kept;
        for (const Segment& segment : layer.segments)
            if (segment.kind != SegmentKind::unknown)
                kept.push_back(segment);
        layer.segments = SegmentList(std::move(kept));
    }
    return std::make_shared<const PrintJob>(std::move(stripped));
}

std::vector<QImage> gifFrames(const std::filesystem::path& file)
{
    QImageReader reader(QString::fromStdString(file.string()));
    std::vector<QImage> frames;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames.push_back(frame);
    return frames;
}

ExportSettings gifSettings(PixelSize size, std::int64_t frames)
{
    ExportSettings settings;
    settings.format = ExportFormat::gif;
    settings.resolution = size;
    settings.frameRate = 10;
    settings.duration = std::chrono::milliseconds(100 * frames);
    settings.cameraMotion = CameraMotion::orbit(180);
    settings.layerRange = {0, 100000};
    settings.burnsInOverlay = false;
    settings.hidesTravels = true;
    return settings;
}

TEST_F(ExportFraming, TimelapseFramesShowTheWholePrintInTheirMiddleAtEveryAngle)
{
    struct Shape {
        const char* name;
        PixelSize size;
    };
    const Shape shapes[] = {{"portrait", {270, 480}}, {"square", {360, 360}}, {"landscape", {480, 270}}};
    const char* const fixtures[] = {"cube-prusaslicer-0.2mm.gcode", "bracket-prusaslicer-0.2mm.gcode"};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* fixture : fixtures) {
        const auto read = test::loadFixtureJob(fixture);
        ASSERT_TRUE(read);
        const auto job = withoutIntroLines(*read);
        const std::string print = std::filesystem::path(fixture).stem().string();
        for (const Shape& shape : shapes) {
            const std::string name = print + "-" + shape.name;
            SCOPED_TRACE(name);
            const std::filesystem::path destination =
                folder.filePath(QString::fromStdString(name + ".gif")).toStdString();
            // Three frames: the first, middle and last angle of a half turn; the last shows the print whole.
            if (!runExport(job, gifSettings(shape.size, 3), destination))
                continue;
            const std::vector<QImage> frames = gifFrames(destination);
            ASSERT_EQ(frames.size(), 3u);
            const QRect window(0, 0, static_cast<int>(shape.size.width), static_cast<int>(shape.size.height));
            expectFramed(frames[2], window, "last frame, the turn's end");
            test::keepPicture(frames[2], QStringLiteral("GcodeExport"),
                              QStringLiteral("framing-%1-last").arg(QString::fromStdString(name)));
            // The earlier frames show the print part-grown: it stays inside the frame.
            for (std::size_t i = 0; i < 2; ++i) {
                SCOPED_TRACE(i == 0 ? "first frame" : "middle frame");
                if (const auto part = printPixels(frames[i])) {
                    EXPECT_GE(part->bounds.left(), 0 + 2);
                    EXPECT_LE(part->bounds.right(), window.right() - 2);
                    EXPECT_LE(part->bounds.bottom(), window.bottom() - 2);
                }
            }
        }
    }
}

// Every angle of the turn, the print complete: a one-layer range of the top layer shows it whole
// only in its last frame, so the frames here come from exports ending at each angle.
TEST_F(ExportFraming, TheFinishedPrintFitsAtTheFirstMiddleAndLastAngle)
{
    const auto read = test::loadFixtureJob("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(read);
    const auto job = withoutIntroLines(*read);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const PixelSize portrait{270, 480};
    // An orbit of d degrees ends at angle d: 0 (first), 90 (middle of a half turn) and 180 (its last).
    const double angles[] = {0.0, 90.0, 180.0};
    for (const double angle : angles) {
        SCOPED_TRACE(angle);
        ExportSettings settings = gifSettings(portrait, 1);
        settings.cameraMotion = angle == 0.0 ? CameraMotion::fixed() : CameraMotion::orbit(angle);
        const std::filesystem::path destination =
            folder.filePath(QStringLiteral("angle-%1.gif").arg(angle)).toStdString();
        if (!runExport(job, settings, destination))
            continue;
        const std::vector<QImage> frames = gifFrames(destination);
        ASSERT_EQ(frames.size(), 1u);
        expectFramed(frames[0], QRect(0, 0, 270, 480), "the finished print");
    }
}

TEST_F(ExportFraming, TheBracketsVideoEndsOnTheWholePrint)
{
    const auto job = test::loadFixtureJob("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(job);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path destination = folder.filePath(QStringLiteral("bracket.mp4")).toStdString();
    ExportSettings settings = gifSettings({360, 640}, 6);
    settings.format = ExportFormat::h264;
    ASSERT_TRUE(runExport(job, settings, destination));
    const auto media = test::readMedia(destination);
    ASSERT_TRUE(media);
    ASSERT_EQ(media->presentationTimes.size(), 6u);
    ASSERT_FALSE(media->lastFrame.isNull());
    expectFramed(media->lastFrame, QRect(0, 0, 360, 640), "the video's last frame");
    test::keepPicture(media->lastFrame, QStringLiteral("GcodeExport"), QStringLiteral("bracket-mp4-last-frame"));

    const std::filesystem::path gif = folder.filePath(QStringLiteral("bracket.gif")).toStdString();
    settings.format = ExportFormat::gif;
    ASSERT_TRUE(runExport(job, settings, gif));
    const std::vector<QImage> frames = gifFrames(gif);
    ASSERT_EQ(frames.size(), 6u);
    expectFramed(frames.back(), QRect(0, 0, 360, 640), "the GIF's last frame");
    test::keepPicture(frames.back(), QStringLiteral("GcodeExport"), QStringLiteral("bracket-gif-last-frame"));
}

TEST_F(ExportFraming, CardsShowTheWholePrintAboveTheirPanel)
{
    const char* const fixtures[] = {"cube-prusaslicer-0.2mm.gcode", "bracket-prusaslicer-0.2mm.gcode"};
    for (const char* fixture : fixtures) {
        const auto read = test::loadFixtureJob(fixture);
        ASSERT_TRUE(read);
        const auto scene =
            PrintCardExporter::cardScene(*withoutIntroLines(*read), StudioStyle::defaultStyle(), plateSize);
        for (const PrintCard::Size size : allPrintCardSizes) {
            const std::string name = std::filesystem::path(fixture).stem().string() + "-" + std::string(toString(size));
            const QImage snapshot = PrintCardExporter::renderSnapshot(scene, size);
            const QRect above(0, 0, snapshot.width(), static_cast<int>(snapshot.height() * 0.7));
            expectFramed(snapshot, above, "card snapshot " + name);
        }
    }
}

} // namespace
} // namespace stratavue
