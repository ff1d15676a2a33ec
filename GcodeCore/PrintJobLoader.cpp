/*
 * Decides what format a file's bytes are in, hands them to the matching reader and returns the
 * resulting job. load(), job() and jobSynchronously() all go through read() and differ only in
 * progress reporting and cancellation. A 3MF file branches once more on its payload: a mesh is
 * sliced like an STL model, while embedded G-code goes to the G-code parser. Reading errors leave
 * as exceptions, but the two embedded G-code queries turn a ParseError into a plain negative
 * answer.
 */
#include "GcodeCore/PrintJobLoader.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLParser.h"
#include "GcodeCore/TextDecoding.h"
#include "GcodeCore/ZipArchive.h"

#include <algorithm>
#include <memory>
#include <string>

namespace stratavue {

namespace {

// Gives the last extension without its dot, so "Part.gcode.3MF" yields "3mf".
std::string lowercaseExtension(const std::filesystem::path& source)
{
    std::string extension = source.extension().string();
    if (!extension.empty() && extension.front() == '.') {
        extension.erase(0, 1);
    }
    return asciiLowercased(extension);
}

// The dispatch shared by every form; `onProgress` may be empty.
PrintJob read(std::span<const std::byte> contents, const std::filesystem::path& source, const GcodeParser& gcodeParser,
              const STLSlicer& stlSlicer, const ProgressCallback* onProgress, std::stop_token stop)
{
    // An empty callback is treated as no callback, so one null test serves both cases below.
    if (onProgress != nullptr && !*onProgress) {
        onProgress = nullptr;
    }
    // The slicer takes its callback by reference, so `none` stands in when there is nobody to
    // report to and must live as long as the calls.
    const ProgressCallback none;
    const ProgressCallback& report = onProgress ? *onProgress : none;
    const auto readGcode = [&](std::span<const std::byte> gcode) {
        return onProgress ? gcodeParser.parseSynchronously(gcode, source, *onProgress, stop)
                          : gcodeParser.parseSynchronously(gcode, source, stop);
    };

    switch (PrintJobLoader::format(contents, source)) {
    case PrintJobLoader::Format::gcode:
        return readGcode(contents);
    case PrintJobLoader::Format::stl: {
        // Checked before parsing, so that an empty file with an STL name is reported as empty and
        // not as a malformed model.
        if (contents.empty()) {
            throw ParseError::emptyFile();
        }
        STLParser::Result model = STLParser::parse(contents, stop);
        return stlSlicer.makePrintJob(model.triangles, source, std::move(model.warnings), report, stop);
    }
    case PrintJobLoader::Format::threeMF: {
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        // Holds either the triangles of a mesh or one plate of G-code. It stays alive in this
        // scope because both readers work on views or references into it.
        auto payload = ModelMeshReader::payload(contents, stop);
        if (auto* triangles = std::get_if<std::vector<Triangle>>(&payload)) {
            try {
                return stlSlicer.makePrintJob(*triangles, source, {}, report, stop);
            } catch (const ParseError& error) {
                // The slicer's errors speak of an STL model; this model is a 3MF file's.
                if (error.code() == ParseError::Code::malformedSTL) {
                    throw ParseError::malformed3MF(error.reason());
                }
                // Errors with another code pass on unchanged.
                throw;
            }
        }
        auto& plate = std::get<ModelMeshReader::GcodePlate>(payload);
        PrintJob job = readGcode(plate.bytes);
        // The parser is given the bytes of one plate only, so the warning that the file has
        // several is added to its job afterwards.
        if (plate.plateCount > 1) {
            job.warnings.push_back(ParseWarning::multiplePlates(plate.plateCount));
        }
        return job;
    }
    }
    // Every case above returns or throws; this is reached only by a value outside the enumerators.
    throw ParseError::unreadable(source.filename().string());
}

} // namespace

PrintJobLoader::Format PrintJobLoader::format(std::span<const std::byte> contents, const std::filesystem::path& source)
{
    // Contents come before the name: an archive called "part.stl" is still read as 3MF. A "gcode"
    // extension is not tested, so a file of that name with a binary STL layout is taken as STL,
    // while a text STL is recognised by its extension alone.
    if (ZipArchive::hasSignature(contents)) {
        return Format::threeMF;
    }
    const std::string extension = lowercaseExtension(source);
    if (extension == "3mf") {
        return Format::threeMF;
    }
    if (extension == "stl" || STLParser::isBinary(contents)) {
        return Format::stl;
    }
    return Format::gcode;
}

bool PrintJobLoader::containsEmbeddedGcode(std::span<const std::byte> contents)
{
    // Data that does not open as an archive is an ordinary "no" here, not an error for the caller.
    try {
        const ZipArchive archive(contents);
        return !archive.entries(".gcode").empty();
    } catch (const ParseError&) {
        return false;
    }
}

std::optional<std::vector<std::byte>> PrintJobLoader::embeddedGcode(std::span<const std::byte> contents)
{
    try {
        ZipArchive archive(contents);
        const auto plates = archive.entries(".gcode");
        if (plates.empty()) {
            return std::nullopt;
        }
        // Only the first entry is tried; if reading it throws a ParseError, the later ones are not
        // used instead.
        return archive.data(plates.front());
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

void PrintJobLoader::load(std::span<const std::byte> contents, const std::filesystem::path& source,
                          const GcodeParser& gcodeParser, const STLSlicer& stlSlicer,
                          const ProgressCallback& onProgress, std::stop_token stop)
{
    // Finished is sent only after read() has returned, so an exception leaves the callback without
    // it. The job is made shared and const first, so receivers can keep it without copying it.
    auto job = std::make_shared<const PrintJob>(read(contents, source, gcodeParser, stlSlicer, &onProgress, stop));
    if (onProgress) {
        onProgress(ParseProgress{ParseProgress::Finished{std::move(job)}});
    }
}

PrintJob PrintJobLoader::job(std::span<const std::byte> contents, const std::filesystem::path& source,
                             const GcodeParser& gcodeParser, const STLSlicer& stlSlicer, std::stop_token stop)
{
    return read(contents, source, gcodeParser, stlSlicer, nullptr, std::move(stop));
}

PrintJob PrintJobLoader::jobSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                          const GcodeParser& gcodeParser, const STLSlicer& stlSlicer)
{
    // A default stop token has no source behind it, so no stop can ever be requested.
    return read(contents, source, gcodeParser, stlSlicer, nullptr, {});
}

std::string_view toString(PrintJobLoader::Format format)
{
    switch (format) {
    case PrintJobLoader::Format::gcode:
        return "gcode";
    case PrintJobLoader::Format::stl:
        return "stl";
    case PrintJobLoader::Format::threeMF:
        return "threeMF";
    }
    return "gcode";
}

std::optional<PrintJobLoader::Format> formatFromString(std::string_view text)
{
    // Comparing against toString() keeps the spellings in one place, but a new format must be
    // added to this list to be recognised.
    for (const auto format :
         {PrintJobLoader::Format::gcode, PrintJobLoader::Format::stl, PrintJobLoader::Format::threeMF}) {
        if (toString(format) == text) {
            return format;
        }
    }
    return std::nullopt;
}

} // namespace stratavue
