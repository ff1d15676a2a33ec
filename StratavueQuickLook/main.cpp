// stratavue-thumbnailer [-s SIZE] INPUT OUTPUT: the preview of a G-code, STL or 3MF file for file
// managers (a freedesktop thumbnailer), written as PNG. Exit status 0 on success; otherwise
// one line on stderr and no output file.

#include "GcodeCore/AddressSpace.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/SameFile.h"
#include "GcodePreview/GcodePreviewRenderer.h"
#include "GcodePreview/PreviewError.h"
#include "GcodePreview/QtMessageRouting.h"
#include "StratavueQuickLook/ImageThreads.h"
#include "StratavueQuickLook/PngFileWriter.h"
#include "StratavueQuickLook/PreviewTexts.h"
#include "StratavueQuickLook/ProcessLimits.h"
#include "StratavueQuickLook/ThumbnailerArguments.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace stratavue;

namespace {

constexpr int failed = 1;
constexpr int badArguments = 2;

// Writes the reason as one line: control characters of file names or arguments become '?'.
int fail(std::string reason, int status)
{
    std::ranges::replace_if(
        reason, [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
    std::fprintf(stderr, "stratavue-thumbnailer: %s\n", reason.c_str());
    return status;
}

std::string fileName(const std::filesystem::path& path) { return path.filename().string(); }

// A slicer's binary container, named with what to do instead.
std::string describeBinaryGcode(const ParseError& error)
{
    if (error.reason() == "bgcode") {
        return "PrusaSlicer binary G-code (.bgcode), not read: export it as text G-code (in PrusaSlicer, "
               "Printer Settings > General > Firmware > Supports binary G-code off)";
    }
    if (error.reason() == "gx") {
        return "FlashPrint .gx file (binary header before the G-code), not read: export it as text G-code";
    }
    return "binary G-code, not read: export it as text G-code";
}

// The error's code, with its reason word when it has one ("malformedSTL (truncated)").
std::string describe(const ParseError& error)
{
    if (error.code() == ParseError::Code::binaryGcode) {
        return describeBinaryGcode(error);
    }
    std::string text(error.codeName());
    if (!error.detail().empty() && error.code() != ParseError::Code::unreadable) {
        text += " (" + error.detail() + ")";
    }
    return text;
}

// The preview is drawn into memory: no display is needed, so none is looked for unless the caller
// named a platform.
void drawWithoutDisplay()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Draws a picture of the asked size once without a print, so that the platform, the fonts and the
// painter take the memory they keep before the reading takes what it needs.
void warmUpDrawing(const ThumbnailerArguments& arguments)
{
    PrintJob nothing;
    nothing.source = arguments.input.filename();
    [[maybe_unused]] const QImage unused =
        GcodePreviewRenderer::picture(nothing, arguments.pictureSize(), &PreviewTexts::layerCount);
}

std::optional<PrintJob> readJob(const ThumbnailerArguments& arguments, int& status)
{
    const auto refuse = [&](const std::string& reason) {
        status = fail("cannot read " + fileName(arguments.input) + ": " + reason, failed);
        return std::nullopt;
    };
    try {
        return GcodePreviewRenderer::load(arguments.input);
    } catch (const ParseError& error) {
        return refuse(describe(error));
    } catch (const PreviewError& error) {
        return refuse(error.what());
    } catch (const std::bad_alloc&) {
        return refuse("out of memory");
    } catch (const std::exception& error) {
        return refuse(error.what());
    }
}

// Draws and writes the preview.
int writePreview(const PrintJob& job, const ThumbnailerArguments& arguments)
{
    const QImage picture = GcodePreviewRenderer::picture(job, arguments.pictureSize(), &PreviewTexts::layerCount);
    if (picture.isNull()) {
        return fail("cannot make a picture of that size", failed);
    }
    if (const auto error = writePngFile(picture, arguments.output)) {
        return fail("cannot write " + arguments.output.string() + ": " + error->toStdString(), failed);
    }
    return 0;
}

int run(int argc, char* argv[], const ProcessLimits& limits)
{
    const std::vector<std::string_view> given(argv + 1, argv + argc);
    auto parsed = ThumbnailerArguments::parse(given);
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
        return fail(*reason + " (" + std::string(thumbnailerUsage()) + ")", badArguments);
    }
    const auto& arguments = std::get<ThumbnailerArguments>(parsed);
    if (sameFile(arguments.input, arguments.output)) {
        // Replacing it would lose the very file the preview is of.
        return fail("cannot write " + arguments.output.string() + ": it is the input file", failed);
    }

    // Qt does not survive a failed allocation: the application (for its fonts) comes first, then the
    // drawing's room is set aside while the file is read, so that a reading that runs out of address
    // space fails on its own, with its line, and a reading that succeeds leaves the drawing its room.
    drawWithoutDisplay();
    // Qt sees only the program's name: the caller's arguments are never read as Qt options.
    int qtArgumentCount = 1;
    char* qtArguments[] = {argv[0], nullptr};
    const QGuiApplication application(qtArgumentCount, qtArguments);
    makeImageThreadsAhead();
    warmUpDrawing(arguments);
    const QSize size = arguments.pictureSize();
    AddressSpaceReserve drawingRoom(limits.drawingRoomBytes + 2 * std::uint64_t(size.width()) * size.height() * 4);

    int status = failed;
    const std::optional<PrintJob> job = readJob(arguments, status);
    if (!job) {
        return status;
    }
    drawingRoom.release();
    try {
        return writePreview(*job, arguments);
    } catch (const std::bad_alloc&) {
        return fail("cannot draw the preview: out of memory", failed);
    } catch (const std::exception& error) {
        return fail(std::string("cannot draw the preview: ") + error.what(), failed);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Past the caller's file-size limit a write then fails with EFBIG, which the writer reports
    // and cleans up after, instead of the signal ending the program with its temporary file left.
    std::signal(SIGXFSZ, SIG_IGN);
    routeLibraryMessages();
    ProcessLimits{}.apply();
    // One preview is one request: the readers' parallel loops run on this thread alone, so that no
    // worker thread reserves stacks and allocator arenas within the address-space limit. Held until
    // the process ends: dropped at the end of main, it would let the scheduler start the workers it
    // held back, whose creation fails under a tight limit and aborts the program after its answer.
    [[maybe_unused]] static const auto* const oneThread = new OneThreadOnly;
    try {
        return run(argc, argv, ProcessLimits{});
    } catch (...) {
        // What escapes is no error of the preview's own (a failed allocation while reporting one):
        // it still ends as a failure with one line.
        std::fputs("stratavue-thumbnailer: the preview failed\n", stderr);
        return failed;
    }
}
