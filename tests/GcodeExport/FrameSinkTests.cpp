/*
 * Exports short runs of synthetic frames into temporary folders through the video and GIF writers,
 * then reads the files back and compares codec, size, timing and colours with what went in.
 * appendFrames gives each frame a colour chosen by its index, so a decoded frame can be matched to
 * its place in the sequence. The FrameSink tests drive both kinds of writer through the shared
 * interface: construct, append, then finish or cancel, and afterwards look at what is left in the
 * folder. Standard error, Qt's message handler and the file size limit belong to the whole
 * process, so the code that changes them puts them back before the results are compared.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeExport/AnimatedGIFWriter.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/FFmpegLog.h"
#include "GcodeExport/VideoWriter.h"
#include "tests/GcodeExport/MediaReading.h"
#include "tests/support/ScratchDisk.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <QColor>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace stratavue {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The duration is fixed at one second whatever number of frames a test appends: 10 frames at 30
// fps, for instance, last only a third of that. Tests therefore count the frames they appended and
// do not derive the count from the duration.
ExportSettings settingsOf(ExportFormat format, PixelSize resolution, std::int64_t frameRate)
{
    ExportSettings settings;
    settings.format = format;
    settings.resolution = resolution;
    settings.duration = 1s;
    settings.frameRate = frameRate;
    return settings;
}

// GIF gets its own writer and each other format goes to VideoWriter. An exception from either
// constructor passes straight to the caller, which is how the tests observe a failed setup.
std::unique_ptr<FrameSink> makeSink(const fs::path& destination, const ExportSettings& settings)
{
    if (settings.format == ExportFormat::gif)
        return std::make_unique<AnimatedGIFWriter>(destination, settings);
    return std::make_unique<VideoWriter>(destination, settings);
}

QImage solidFrame(QSize size, QColor colour)
{
    // A QImage made from a size starts with undefined pixels, so the fill is what gives the frame
    // its content.
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// Distinct colours, so that frames in the wrong order or with swapped channels show.
const std::vector<QColor>& frameColours()
{
    static const std::vector<QColor> colours{QColor(220, 40, 30),  QColor(30, 200, 60),  QColor(40, 60, 210),
                                             QColor(240, 200, 40), QColor(200, 60, 200), QColor(40, 200, 210)};
    return colours;
}

// The index wraps around the six colours: frame 6 looks like frame 0 and frame 9 like frame 3.
// Neighbouring frames still differ, so a dropped or repeated frame shifts the sequence and shows.
QColor colourOfFrame(std::size_t index) { return frameColours()[index % frameColours().size()]; }

// Colours start again at index 0 on each call, so an expected colour follows from the position
// within one call. The empty stop token can never request a stop, which leaves cancellation to the
// test that passes a real one.
void appendFrames(FrameSink& sink, QSize size, int count)
{
    for (int i = 0; i < count; ++i)
        sink.append(solidFrame(size, colourOfFrame(static_cast<std::size_t>(i))), {});
}

// Tiny frames get a tiny bit rate, so the encoders round colours off; a swap of channels still
// misses by far more.
constexpr int videoTolerance = 28;

// Compares channel by channel, so the message names the channel that is off. With (220, 40, 30)
// expected, exchanging red and blue gives 30 against 220, a miss of 190 where video allows 28.
void expectColourNear(QColor actual, QColor expected, int tolerance)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "red";
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "green";
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "blue";
}

// Hidden names are listed as well, since directory_iterator leaves out only the dot and dot-dot
// entries. That lets a comparison with an exact list catch a leftover temporary file. The
// iteration order is unspecified, hence the sort.
std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the raw bytes without newline translation. A file that cannot be opened yields an empty
// string, so comparing with a text that is not empty also fails when the file has gone.
std::string contentOf(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Turns a thrown ExportError into a value that can be compared. An empty optional is unequal to
// every ExportError, so an EXPECT_EQ against an expected error also fails when nothing was thrown.
// Exceptions of unrelated types pass through and make GoogleTest fail the test.
template <typename Function>
std::optional<ExportError> exportErrorOf(Function&& function)
{
    try {
        function();
    } catch (const ExportError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(VideoWriter, WritesFramesWithTheirTimesCodecBitRateAndColours)
{
    struct Case {
        const char* name;
        ExportFormat format;
        std::int64_t frameRate;
        const char* codecName;
        std::uint32_t codecTag;
    };
    // The tag is the sample entry name in the MP4 file, packed with its first character in the
    // lowest byte. It is checked apart from the codec because one codec can be stored under
    // several tags, HEVC for example as hvc1 or hev1.
    const Case cases[] = {
        {"H.264 at 30 fps", ExportFormat::h264, 30, "h264", MKTAG('a', 'v', 'c', '1')},
        {"H.264 at 24 fps", ExportFormat::h264, 24, "h264", MKTAG('a', 'v', 'c', '1')},
        {"HEVC at 30 fps", ExportFormat::hevc, 30, "hevc", MKTAG('h', 'v', 'c', '1')},
    };
    const PixelSize resolution{64, 48};
    const int frameCount = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const fs::path destination = fs::path(folder.path().toStdString()) / "timelapse.mp4";
        const ExportSettings settings = settingsOf(c.format, resolution, c.frameRate);
        VideoWriter writer(destination, settings);
        appendFrames(writer, QSize(64, 48), frameCount);
        // The file can be read only after finish has returned, since nothing is at the destination
        // before that.
        EXPECT_EQ(writer.finish(), destination);

        const auto media = test::readMedia(destination);
        ASSERT_TRUE(media);
        EXPECT_EQ(media->codecName, c.codecName);
        EXPECT_EQ(media->codecTag, c.codecTag);
        EXPECT_EQ(media->width, 64);
        EXPECT_EQ(media->height, 48);
        EXPECT_EQ(media->colourSpace, AVCOL_SPC_BT709);
        // The container keeps only the measured average; the encoders write the rate they were set
        // to (in kbit/s) into the options text they embed in the stream.
        const std::string bytes = contentOf(destination);
        // The spaces on both sides make the search match a whole option: without the last one, a
        // rate of 50 would also be found in a text that says 500. The division brings bits per
        // second to the kbit/s of the text.
        const std::string rateOption = " bitrate=" + std::to_string(bitRate(c.format, resolution) / 1000) + " ";
        EXPECT_NE(bytes.find(rateOption), std::string::npos) << "no" << rateOption;
        // The size must be asserted before the loop, which indexes the vectors without a check of
        // its own.
        ASSERT_EQ(media->presentationTimes.size(), static_cast<std::size_t>(frameCount));
        for (int i = 0; i < frameCount; ++i) {
            SCOPED_TRACE(i);
            // Frame i is due at i / frameRate seconds: frame 9 at 30 fps at 0.3 s, frame 1 at 24
            // fps at about 0.041667 s. The cast keeps the division from being done in integers,
            // which would give 0 for both.
            EXPECT_NEAR(media->presentationTimes[i], static_cast<double>(i) / c.frameRate, 1e-6);
            expectColourNear(media->centreColours[i], colourOfFrame(i), videoTolerance);
        }
    }
}

// What the process writes on its standard error while `work` runs.
std::string standardErrorOf(const std::function<void()>& work)
{
    // Text already buffered belongs to the time before the capture, so it is flushed while the
    // descriptor still points at the real standard error.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    // The redirection works on the descriptor and not on the stderr stream, so it also catches
    // libraries that write to descriptor 2 themselves. The saved duplicate is the only way back to
    // the original target.
    if (capture == nullptr || saved < 0 || dup2(fileno(capture), STDERR_FILENO) < 0) {
        ADD_FAILURE() << "cannot redirect the standard error";
        return {};
    }
    work();
    // Flushed before the descriptor is restored; otherwise text still in the buffer would land on
    // the real standard error and be missing from the result.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string written;
    // The duplicated descriptor shares its file position with the stream, so after the writes it
    // stands at the end of the text. Reading has to begin by going back to the start.
    std::rewind(capture);
    // The character is kept as an int so that a byte of 0xFF stays distinct from EOF and does not
    // end the loop early.
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        written.push_back(static_cast<char>(c));
    std::fclose(capture);
    return written;
}

TEST(VideoWriter, EncodersKeepTheirReportsOffTheStandardError)
{
    for (const ExportFormat format : {ExportFormat::h264, ExportFormat::hevc}) {
        SCOPED_TRACE(toString(format));
        QTemporaryDir folder;
        const fs::path destination = fs::path(folder.path().toStdString()) / "timelapse.mp4";
        // The writer lives inside the lambda, so its construction, the encoding and its
        // destruction are all captured, including anything an encoder prints when it is closed.
        const std::string written = standardErrorOf([&] {
            VideoWriter writer(destination, settingsOf(format, {64, 48}, 30));
            appendFrames(writer, QSize(64, 48), 5);
            EXPECT_EQ(writer.finish(), destination);
        });
        // The settings, the profile and the closing statistics ("frame I:…", "kb/s:…") all went there.
        EXPECT_EQ(written, std::string()) << written;
    }
}

TEST(VideoWriter, RoundsAnOddResolutionDownToEvenAndScalesOtherFrameSizes)
{
    struct Case {
        const char* name;
        PixelSize resolution;
        QSize frameSize;
        PixelSize encoded;
    };
    // The first case rounds 65 by 49 down to 64 by 48, so even frames of exactly the requested
    // size must be scaled. The second enlarges 32 by 24 to 64 by 48.
    const Case cases[] = {
        {"odd resolution, odd frames", {65, 49}, QSize(65, 49), {64, 48}},
        {"smaller frames", {64, 48}, QSize(32, 24), {64, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const fs::path destination = fs::path(folder.path().toStdString()) / "odd.mp4";
        VideoWriter writer(destination, settingsOf(ExportFormat::h264, c.resolution, 30));
        // frameSize reports the rounded size as soon as the writer is constructed, before the
        // first frame arrives.
        EXPECT_EQ(writer.frameSize(), c.encoded);
        appendFrames(writer, c.frameSize, 3);
        writer.finish();
        const auto media = test::readMedia(destination);
        ASSERT_TRUE(media);
        EXPECT_EQ(media->width, c.encoded.width);
        EXPECT_EQ(media->height, c.encoded.height);
        ASSERT_EQ(media->centreColours.size(), 3u);
        // The last of the three frames, (40, 60, 210), is enough to show that the scaled picture
        // kept both its colour and its place.
        expectColourNear(media->centreColours[2], colourOfFrame(2), videoTolerance);
    }
}

TEST(VideoWriter, AcceptsFramesOfAnyImageFormat)
{
    QTemporaryDir folder;
    const fs::path destination = fs::path(folder.path().toStdString()) / "formats.mp4";
    VideoWriter writer(destination, settingsOf(ExportFormat::h264, {64, 48}, 30));
    const QColor colour(30, 200, 60);
    // These formats differ in channel order and in row length: a row of 64 pixels takes 192 bytes
    // in RGB888 and 256 in the other two. Reading the bytes as if they were RGB32 would disturb
    // the colours.
    for (const auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888, QImage::Format_RGBA8888}) {
        QImage frame(64, 48, format);
        frame.fill(colour);
        writer.append(frame, {});
    }
    writer.finish();
    const auto media = test::readMedia(destination);
    ASSERT_TRUE(media);
    ASSERT_EQ(media->centreColours.size(), 3u);
    for (const QColor& decoded : media->centreColours)
        expectColourNear(decoded, colour, videoTolerance);
}

TEST(AnimatedGIFWriter, WritesFramesWithColoursDelaysAndEndlessLoop)
{
    struct Case {
        const char* name;
        std::int64_t frameRate;
        int frames;
    };
    // At 24 and 30 fps the exact delay is a fraction of a hundredth and has to be spread over the
    // frames; at 10 fps it is exactly 10. With 13 and 11 frames the six colours also come round
    // again.
    const Case cases[] = {{"24 fps", 24, 13}, {"30 fps", 30, 11}, {"10 fps", 10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const fs::path destination = fs::path(folder.path().toStdString()) / "timelapse.gif";
        AnimatedGIFWriter writer(destination, settingsOf(ExportFormat::gif, {64, 48}, c.frameRate));
        appendFrames(writer, QSize(64, 48), c.frames);
        EXPECT_EQ(writer.finish(), destination);

        const auto media = test::readMedia(destination);
        ASSERT_TRUE(media);
        EXPECT_EQ(media->codecName, "gif");
        EXPECT_EQ(media->width, 64);
        EXPECT_EQ(media->height, 48);
        ASSERT_EQ(media->centreColours.size(), static_cast<std::size_t>(c.frames));
        for (int i = 0; i < c.frames; ++i) {
            SCOPED_TRACE(i);
            // The tolerance is far tighter than for video, because a GIF palette stores plain
            // 8-bit RGB and six colours easily fit into its 256 entries.
            expectColourNear(media->centreColours[i], colourOfFrame(i), 2);
        }

        const auto gif = test::readGifStructure(destination);
        ASSERT_TRUE(gif);
        // A loop count of 0 in the NETSCAPE2.0 extension means repeating without end.
        EXPECT_EQ(gif->loopCount, 0);
        EXPECT_EQ(gif->imageCount, c.frames);
        ASSERT_EQ(gif->delays.size(), static_cast<std::size_t>(c.frames));
        // Hundredths cannot hold 1 / frameRate exactly: each delay is the nearest hundredth below or
        // above it, and the whole is n / frameRate to the nearest hundredth.
        const double exactDelay = 100.0 / static_cast<double>(c.frameRate);
        // At 24 fps the exact delay is 4.17, so each delay must be 4 or 5. At 10 fps floor and
        // ceiling are both 10 and no other delay passes.
        for (int delay : gif->delays) {
            EXPECT_GE(delay, std::floor(exactDelay));
            EXPECT_LE(delay, std::ceil(exactDelay));
        }
        const int total = std::accumulate(gif->delays.begin(), gif->delays.end(), 0);
        // Checks that rounding errors do not add up. 13 frames at 24 fps last 54.17 hundredths, so
        // the delays must sum to 54, as eleven 4s and two 5s do; thirteen 4s would give only 52.
        EXPECT_EQ(total, std::lround(exactDelay * c.frames));
    }
}

namespace {

struct LoggedLine {
    std::string category;
    QString text;
};

// Qt takes its message handler as a plain function pointer, which cannot carry captured state, so
// the lines are collected in a static list. It outlives a single test and must be cleared before
// use.
std::vector<LoggedLine>& loggedLines()
{
    static std::vector<LoggedLine> lines;
    return lines;
}

void keepLine(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    // The context may come without a category, and building a std::string from a null pointer is
    // undefined, hence the fallback.
    loggedLines().push_back({context.category ? context.category : "", text});
}

} // namespace

TEST(FFmpegLog, GoesThroughTheApplicationsCategorySilentByDefault)
{
    routeFFmpegLog();
    // By default nothing reaches the standard error: neither the filters' notes on a GIF's palettes
    // (the same few colours in every frame) nor a line of the library's own.
    QTemporaryDir folder;
    const fs::path destination = fs::path(folder.path().toStdString()) / "quiet.gif";
    const std::string written = standardErrorOf([&] {
        // Twelve frames show each of the six colours twice.
        AnimatedGIFWriter writer(destination, settingsOf(ExportFormat::gif, {64, 48}, 10));
        appendFrames(writer, QSize(64, 48), 12);
        EXPECT_EQ(writer.finish(), destination);
        // This line is sent by hand, so the silence is tested even if the export itself has
        // nothing to report.
        av_log(nullptr, AV_LOG_WARNING, "a note from the library\n");
    });
    EXPECT_EQ(written, std::string()) << written;

    // Turned on by the logging rules, the same line comes through the category.
    loggedLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    // The suffix .warning limits the rule to that message type of the category; the rest of its
    // types keep their defaults.
    QLoggingCategory::setFilterRules(QStringLiteral("com.orvalent.stratavue.ffmpeg.warning=true"));
    av_log(nullptr, AV_LOG_WARNING, "a note from the library\n");
    // An empty rule set takes the rule back, so the next line must not arrive. The count of
    // exactly one below covers both halves: the first line came through and the second did not.
    QLoggingCategory::setFilterRules(QString());
    av_log(nullptr, AV_LOG_WARNING, "off again\n");
    // Restored ahead of the assertions, because a failing ASSERT returns at once and would leave
    // keepLine installed for the tests that follow.
    qInstallMessageHandler(previous);
    ASSERT_EQ(loggedLines().size(), 1u);
    EXPECT_EQ(loggedLines()[0].category, "com.orvalent.stratavue.ffmpeg");
    // The text arrives without the line break that the library's message ends with.
    EXPECT_EQ(loggedLines()[0].text, QStringLiteral("a note from the library"));
}

TEST(AnimatedGIFWriter, SkipsNullFramesWithoutCountingThem)
{
    QTemporaryDir folder;
    const fs::path destination = fs::path(folder.path().toStdString()) / "skips.gif";
    AnimatedGIFWriter writer(destination, settingsOf(ExportFormat::gif, {32, 32}, 30));
    writer.append(QImage(), {});
    // A null frame alone counts as no frame, so finishing fails just as it does for a sink that
    // was given nothing.
    EXPECT_EQ(exportErrorOf([&] { writer.finish(); }), ExportError(ExportError::Code::noFrames));
    EXPECT_FALSE(fs::exists(destination));

    AnimatedGIFWriter second(destination, settingsOf(ExportFormat::gif, {32, 32}, 30));
    second.append(QImage(), {});
    // The two real frames stand between null ones, which shows that neither a null at the start
    // nor one at the end adds an image.
    appendFrames(second, QSize(32, 32), 2);
    second.append(QImage(), {});
    second.finish();
    const auto gif = test::readGifStructure(destination);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->imageCount, 2);
}

// What happens at the destination, for every way an export can end.
TEST(FrameSink, LeavesTheDestinationWholeAndNoHiddenFileHoweverItEnds)
{
    enum class Ending {
        finished,
        cancelled,
        dropped,
        finishedWithoutFrames,
        stoppedThenCancelled,
        cancelledAfterFinishing,
        cancelledTwice,
        setupFailed,
    };
    // The three outcomes at the destination: the export's own file, the bytes that were there
    // before, or no file.
    enum class Result { newFile, earlierFile, nothing };
    struct Case {
        const char* name;
        Ending ending;
        Result withoutEarlierFile;
        Result withEarlierFile;
    };
    // Only finishing replaces an earlier file. Cancelling after finishing leaves nothing even
    // where there was one: finish has already replaced it, and cancel then removes the new file.
    const Case cases[] = {
        {"finished", Ending::finished, Result::newFile, Result::newFile},
        {"cancelled", Ending::cancelled, Result::nothing, Result::earlierFile},
        {"dropped unfinished", Ending::dropped, Result::nothing, Result::earlierFile},
        {"finished without frames", Ending::finishedWithoutFrames, Result::nothing, Result::earlierFile},
        {"stopped, then cancelled", Ending::stoppedThenCancelled, Result::nothing, Result::earlierFile},
        {"cancelled after finishing", Ending::cancelledAfterFinishing, Result::nothing, Result::nothing},
        {"cancelled twice", Ending::cancelledTwice, Result::nothing, Result::earlierFile},
        {"setup failed", Ending::setupFailed, Result::nothing, Result::earlierFile},
    };
    const std::string earlierContent = "the user's earlier file";
    for (const ExportFormat format : {ExportFormat::h264, ExportFormat::gif}) {
        SCOPED_TRACE(std::string(toString(format)));
        for (const auto& c : cases) {
            // Each ending runs with and without an earlier file in a folder of its own, so what
            // one combination leaves behind cannot affect the next.
            for (const bool earlierFile : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (earlierFile ? ", over an earlier file" : ", fresh"));
                QTemporaryDir folder;
                const fs::path root(folder.path().toStdString());
                const fs::path destination = root / (std::string("out.") + std::string(fileExtension(format)));
                if (earlierFile)
                    std::ofstream(destination, std::ios::binary) << earlierContent;
                ExportSettings settings = settingsOf(format, {32, 32}, 30);
                if (c.ending == Ending::setupFailed)
                    settings.frameRate = 0;

                std::unique_ptr<FrameSink> sink;
                // If the constructor throws, the assignment does not happen and sink stays null.
                // The setupFailed ending relies on this: its branch of the switch does nothing,
                // and the later reset has nothing to destroy.
                const auto error = exportErrorOf([&] { sink = makeSink(destination, settings); });
                if (c.ending == Ending::setupFailed) {
                    EXPECT_EQ(error, ExportError(ExportError::Code::writerSetupFailed, "input"));
                } else {
                    // The streamed message is evaluated only if the assertion fails, which means
                    // that error holds a value by then.
                    ASSERT_FALSE(error) << error->what();
                    if (c.ending != Ending::finishedWithoutFrames && c.ending != Ending::stoppedThenCancelled)
                        appendFrames(*sink, QSize(32, 32), 3);
                    // Nothing reaches the destination before the end.
                    if (earlierFile) {
                        EXPECT_EQ(contentOf(destination), earlierContent);
                    } else {
                        EXPECT_FALSE(fs::exists(destination));
                    }
                }
                switch (c.ending) {
                case Ending::finished:
                    EXPECT_EQ(sink->finish(), destination);
                    break;
                case Ending::cancelled:
                    sink->cancel();
                    break;
                case Ending::dropped:
                    sink.reset();
                    break;
                case Ending::finishedWithoutFrames:
                    EXPECT_EQ(exportErrorOf([&] { sink->finish(); }), ExportError(ExportError::Code::noFrames));
                    break;
                case Ending::stoppedThenCancelled: {
                    std::stop_source stop;
                    stop.request_stop();
                    // A stop that was requested beforehand must surface as Cancelled and not as an
                    // ExportError. The sink still has to accept cancel after throwing.
                    EXPECT_THROW(sink->append(solidFrame(QSize(32, 32), Qt::red), stop.get_token()), Cancelled);
                    sink->cancel();
                    break;
                }
                case Ending::cancelledAfterFinishing:
                    sink->finish();
                    sink->cancel();
                    break;
                case Ending::cancelledTwice:
                    sink->cancel();
                    sink->cancel();
                    break;
                case Ending::setupFailed:
                    break;
                }
                // The sink is destroyed before the folder is listed, so whatever its destructor
                // does is part of the result. After the dropped ending it is already null and this
                // changes nothing.
                sink.reset();

                const Result expected = earlierFile ? c.withEarlierFile : c.withoutEarlierFile;
                // The whole folder is compared, not just the destination, so a temporary file left
                // beside it fails the test.
                const std::vector<std::string> expectedFiles =
                    expected == Result::nothing ? std::vector<std::string>{}
                                                : std::vector<std::string>{destination.filename().string()};
                EXPECT_EQ(filesIn(root), expectedFiles);
                if (expected == Result::earlierFile) {
                    EXPECT_EQ(contentOf(destination), earlierContent);
                }
                if (expected == Result::newFile) {
                    const auto media = test::readMedia(destination);
                    ASSERT_TRUE(media);
                    EXPECT_EQ(media->presentationTimes.size(), 3u);
                }
            }
        }
    }
}

TEST(FrameSink, RefusesASetupItCannotWrite)
{
    QTemporaryDir folder;
    const fs::path root(folder.path().toStdString());
    struct Case {
        const char* name;
        fs::path destination;
        ExportFormat format;
        bool gifWriter;
        // Set where the detail is a fixed word. For a missing folder it is left empty, and the
        // test then asks only that there is some detail.
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {"video into a missing folder", root / "missing" / "out.mp4", ExportFormat::h264, false, std::nullopt},
        {"GIF into a missing folder", root / "missing" / "out.gif", ExportFormat::gif, true, std::nullopt},
        {"video writer given GIF", root / "out.mp4", ExportFormat::gif, false, "format"},
        {"GIF writer given H.264", root / "out.gif", ExportFormat::h264, true, "format"},
        {"GIF writer given HEVC", root / "out.gif", ExportFormat::hevc, true, "format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportSettings settings = settingsOf(c.format, {32, 32}, 30);
        const auto error = exportErrorOf([&] {
            // The writers are constructed directly, because makeSink picks the writer by format
            // and could not produce the mismatched pairs.
            if (c.gifWriter) {
                AnimatedGIFWriter writer(c.destination, settings);
            } else {
                VideoWriter writer(c.destination, settings);
            }
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ExportError::Code::writerSetupFailed);
        if (c.detail) {
            EXPECT_EQ(error->detail(), *c.detail);
        } else {
            EXPECT_FALSE(error->detail().empty());
        }
        // The folder is shared by the cases and must stay empty after each. This also shows that
        // the missing subfolder is not created.
        EXPECT_EQ(filesIn(root), std::vector<std::string>{});
    }
}

// Files of this process cannot grow beyond a limit while it lives: writing past it fails with
// "File too large" instead of stopping the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process, so it is ignored before the limit takes effect. A
        // write past the limit then returns the error EFBIG.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Not copyable, because each copy would restore the limit in its destructor, the first of them
    // while another object still relies on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        // Undone in reverse order: the signal stays ignored until the limit has been lifted, so no
        // write in between can end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Pixels that look random but repeat for the same seed. They compress badly, so a few small frames
// are enough to outgrow a limit, which solid colours might not do.
QImage noiseFrame(QSize size, std::uint32_t seed)
{
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 0
            // the first state is 0x3C6EF35F; the shift drops its low byte and leaves 24 bits, so
            // the pixel becomes 0xFF3C6EF3 and the alpha byte stays intact.
            seed = seed * 1664525u + 1013904223u;
            frame.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    }
    return frame;
}

TEST(FrameSink, AFileThatCannotBeWrittenFailsAndKeepsTheEarlierOne)
{
    for (const ExportFormat format : {ExportFormat::h264, ExportFormat::gif}) {
        SCOPED_TRACE(std::string(toString(format)));
        QTemporaryDir folder;
        const fs::path root(folder.path().toStdString());
        const fs::path destination = root / (std::string("out.") + std::string(fileExtension(format)));
        const std::string earlierContent = "the user's earlier file";
        std::ofstream(destination, std::ios::binary) << earlierContent;

        std::optional<ExportError> error;
        {
            // Declared before the sink, so the sink is destroyed first and does its cleanup while
            // the limit still holds. The inner block lifts the limit before the assertions run.
            // One frame has 57,600 bytes of raw colour against the 2,048 allowed.
            const FileSizeLimit limit(2048);
            auto sink = makeSink(destination, settingsOf(format, {160, 120}, 30));
            error = exportErrorOf([&] {
                for (std::uint32_t i = 0; i < 8; ++i)
                    sink->append(noiseFrame(QSize(160, 120), i), {});
                sink->finish();
            });
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ExportError::Code::writerFailed);
        EXPECT_FALSE(error->detail().empty());
        ASSERT_TRUE(error->fileFailure().has_value()) << "the cause reaches the user";
        // The cause has to stay attached to the export error, so that a file that is too large can
        // be told apart from a full disk.
        EXPECT_EQ(error->fileFailure()->code(), FileWriteError::Code::fileTooLarge);
        EXPECT_EQ(filesIn(root), std::vector<std::string>{destination.filename().string()});
        EXPECT_EQ(contentOf(destination), earlierContent);
    }
}

TEST(FrameSink, AFullDiskFailsWithItsCauseAndKeepsTheEarlierFile)
{
    // Mounting needs rights the process may lack; the test is then skipped and does not count as
    // failed.
    const auto disk = test::ScratchDisk::mount(96 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    for (const ExportFormat format : {ExportFormat::h264, ExportFormat::gif}) {
        SCOPED_TRACE(std::string(toString(format)));
        const fs::path destination = disk->root() / (std::string("out.") + std::string(fileExtension(format)));
        const std::string earlierContent = "the user's earlier file";
        std::ofstream(destination, std::ios::binary) << earlierContent;
        disk->fill(4096);
        // The sink is created inside the lambda as well, so a disk that is already too full at
        // setup counts too. The error's own code is not compared, only the cause it carries. The
        // sink is gone before the folder is listed.
        const auto error = exportErrorOf([&] {
            auto sink = makeSink(destination, settingsOf(format, {160, 120}, 30));
            for (std::uint32_t i = 0; i < 8; ++i)
                sink->append(noiseFrame(QSize(160, 120), i), {});
            sink->finish();
        });
        ASSERT_TRUE(error);
        ASSERT_TRUE(error->fileFailure().has_value());
        EXPECT_EQ(error->fileFailure()->code(), FileWriteError::Code::noSpace);
        EXPECT_EQ(test::folderListing(disk->root()), std::vector<std::string>{destination.filename().string()});
        EXPECT_EQ(contentOf(destination), earlierContent);
        // Both formats share the disk, so the filler and the earlier file are removed to give the
        // second round the same start.
        fs::remove(disk->root() / ".filler");
        fs::remove(destination);
    }
}

TEST(FrameSink, AppendingAfterAFailureOrTheEndFailsWithoutTouchingTheFile)
{
    for (const ExportFormat format : {ExportFormat::h264, ExportFormat::gif}) {
        SCOPED_TRACE(std::string(toString(format)));
        QTemporaryDir folder;
        const fs::path destination =
            fs::path(folder.path().toStdString()) / (std::string("out.") + std::string(fileExtension(format)));
        auto sink = makeSink(destination, settingsOf(format, {32, 32}, 30));
        appendFrames(*sink, QSize(32, 32), 2);
        sink->finish();
        const std::string written = contentOf(destination);
        // An append after finish must be refused with the detail "append". The content is compared
        // only after the sink has been destroyed, so neither the late frame nor the destructor may
        // have altered the finished file.
        EXPECT_EQ(exportErrorOf([&] { appendFrames(*sink, QSize(32, 32), 1); }),
                  ExportError(ExportError::Code::writerFailed, "append"));
        sink.reset();
        EXPECT_EQ(contentOf(destination), written);
    }
}

} // namespace
} // namespace stratavue
