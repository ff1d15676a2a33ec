#pragma once

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/STLSlicer.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

namespace stratavue {

// The one entry point that turns a file's bytes into a print job, whatever the format.
// Stateless; every function runs on the caller's thread.
class PrintJobLoader {
public:
    enum class Format : std::uint8_t { gcode, stl, threeMF };

    // A ZIP signature means 3MF; then the extension ("3mf", "stl"); then a binary STL layout; else G-code.
    static Format format(std::span<const std::byte> contents, const std::filesystem::path& source);

    // True when the data opens as a ZIP archive with at least one ".gcode" entry.
    static bool containsEmbeddedGcode(std::span<const std::byte> contents);
    // The first ".gcode" entry in numeric name order; none when the archive or entry cannot be read.
    [[nodiscard]] static std::optional<std::vector<std::byte>> embeddedGcode(std::span<const std::byte> contents);

    // Reads the data and reports HeaderReady, Reading and LayerCompleted as the reader goes,
    // then Finished with the job. Throws ParseError or Cancelled; nothing follows an error.
    static void load(std::span<const std::byte> contents, const std::filesystem::path& source,
                     const GcodeParser& gcodeParser, const STLSlicer& stlSlicer, const ProgressCallback& onProgress,
                     std::stop_token stop = {});
    // The same reading without progress, cancellable through the stop token (for worker threads).
    [[nodiscard]] static PrintJob job(std::span<const std::byte> contents, const std::filesystem::path& source,
                                      const GcodeParser& gcodeParser, const STLSlicer& stlSlicer, std::stop_token stop);
    // The same reading, blocking and not cancellable.
    [[nodiscard]] static PrintJob jobSynchronously(std::span<const std::byte> contents,
                                                   const std::filesystem::path& source, const GcodeParser& gcodeParser,
                                                   const STLSlicer& stlSlicer);
};

std::string_view toString(PrintJobLoader::Format format);
// Accepts exactly the texts of toString ("gcode", "stl", "threeMF").
std::optional<PrintJobLoader::Format> formatFromString(std::string_view text);

} // namespace stratavue
