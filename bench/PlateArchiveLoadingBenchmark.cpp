// Loading G-code from a plate archive against loading the same G-code as a plain file; the
// difference should be no more than inflating the entry (measured on its own).

#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/ZipArchive.h"
#include "bench/support/BenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Compares the time to load G-code as plain text with the time to load it from a zip archive, and
// times the unpacking by itself. inputs() prepares both forms in memory on its first call, writing
// the archive byte by byte with put16 and put32, and the three benchmarks share the result. All of
// them report throughput over the unpacked size, so their rates can be compared directly.
std::vector<std::byte> toBytes(const std::string& text)
{
    const auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

// Zip fields are little-endian, so the low byte goes first: 0x04034B50 is written as 50 4B 03 04.
// Bits above the field's width are dropped, so sizes and offsets must fit in 32 bits.
void put16(std::string& out, unsigned v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); }
void put32(std::string& out, unsigned long v) { put16(out, unsigned(v & 0xFFFF)), put16(out, unsigned(v >> 16)); }

// The repository's own fixtures, or the folder named by STRATAVUE_FIXTURES_DIR.
std::filesystem::path fixturesFolder()
{
    if (const char* folder = std::getenv("STRATAVUE_FIXTURES_DIR")) {
        return folder;
    }
    // Relies on the source path recorded when this was compiled, so the source tree must still be
    // there at run time.
    return std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "fixtures";
}

struct Inputs {
    std::vector<std::byte> gcode;
    std::vector<std::byte> archive;
};

// The fixture G-code repeated to about 10 MB, and a one-entry plate archive of it (zlib level 6).
const Inputs& inputs()
{
    static const Inputs result = [] {
        std::ifstream file(fixturesFolder() / "cube-prusaslicer-0.2mm.gcode", std::ios::binary);
        const std::string one((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string gcode;
        for (int i = 0; i < 16; ++i) {
            gcode += one;
        }
        z_stream stream{};
        // The negative window size asks for a raw deflate stream without zlib's header and
        // checksum, which is the form a zip entry holds.
        deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // An upper bound for the packed size, so that one deflate call with Z_FINISH has room for
        // the whole stream. The string is cut to the real length afterwards.
        std::string packed(deflateBound(&stream, uLong(gcode.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(gcode.data());
        stream.avail_in = uInt(gcode.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = uInt(packed.size());
        deflate(&stream, Z_FINISH);
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        // Taken over the unpacked text, as zip requires, not over the deflated bytes.
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(gcode.data()), uInt(gcode.size()));
        const std::string name = "Metadata/plate_1.gcode";
        std::string zip;
        // The local header. Checksum and sizes are already known, so they stand here and no data
        // descriptor has to follow the entry.
        put32(zip, 0x04034B50), put16(zip, 20), put16(zip, 0), put16(zip, 8), put32(zip, 0), put32(zip, crc);
        put32(zip, packed.size()), put32(zip, gcode.size()), put16(zip, unsigned(name.size())), put16(zip, 0);
        zip += name + packed;
        // Noted before the central directory is appended, because the end record needs its offset:
        // 30 bytes of header, 22 of name, then the packed data.
        const auto directory = zip.size();
        put32(zip, 0x02014B50), put16(zip, 20), put16(zip, 20), put16(zip, 0), put16(zip, 8), put32(zip, 0);
        put32(zip, crc), put32(zip, packed.size()), put32(zip, gcode.size()), put16(zip, unsigned(name.size()));
        // The last field is the offset of the entry's local header, 0 because the entry opens the
        // archive.
        put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0), put32(zip, 0), put32(zip, 0);
        zip += name;
        // Measured before the end record is added: 46 bytes of header and 22 of name make 68.
        const auto directorySize = zip.size() - directory;
        put32(zip, 0x06054B50), put16(zip, 0), put16(zip, 0), put16(zip, 1), put16(zip, 1);
        put32(zip, directorySize), put32(zip, directory), put16(zip, 0);
        return Inputs{toBytes(gcode), toBytes(zip)};
    }();
    return result;
}

void loadPlainGcode(benchmark::State& state)
{
    const auto& in = inputs();
    for (auto _ : state) {
        auto job = stratavue::PrintJobLoader::jobSynchronously(in.gcode, "cube.gcode", stratavue::GcodeParser(),
                                                               stratavue::STLSlicer());
        benchmark::DoNotOptimize(job.layers.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.gcode.size()));
}

void loadPlateArchive(benchmark::State& state)
{
    const auto& in = inputs();
    for (auto _ : state) {
        auto job = stratavue::PrintJobLoader::jobSynchronously(in.archive, "cube.gcode.3mf", stratavue::GcodeParser(),
                                                               stratavue::STLSlicer());
        benchmark::DoNotOptimize(job.layers.data());
    }
    // Counts the unpacked G-code, not the smaller archive.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.gcode.size()));
}

void inflateEntryOnly(benchmark::State& state)
{
    const auto& in = inputs();
    for (auto _ : state) {
        // Opened anew in each iteration, so reading the archive's directory is timed along with
        // the inflating.
        stratavue::ZipArchive archive(in.archive);
        auto bytes = archive.data(archive.entries().front());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.gcode.size()));
}

} // namespace

BENCHMARK(loadPlainGcode)->Unit(benchmark::kMillisecond);
BENCHMARK(loadPlateArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(inflateEntryOnly)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
