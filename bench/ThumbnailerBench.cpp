// The file-manager thumbnailer as file managers start it, one process per file, under the limits a
// desktop can afford for a preview: 300,000 KiB of address space (as `ulimit -v 300000` sets it)
// and 20 s of wall time. Inputs: every file of the shared fixtures (real/ and examples/ too), a print of 12,000,000
// segments in 2,000 layers (the big-print benchmark's), the file named by STRATAVUE_BENCH_FILE, and a hostile set: STL
// models at and over the size limit, tubes of few triangles metres tall, lines without line feed and the shortest
// moves, each up to and over the size limit, a named pipe, a ZIP bomb and a 3MF whose components fan out.
//
// Each benchmark runs the program once and reports its exit status, processor seconds (user and
// system) and peak resident memory. The inputs are written into a temporary folder, or into the
// folder named by STRATAVUE_BENCH_INPUTS (kept, and reused when already there), so that they can
// also be run by hand: `/usr/bin/time -v stratavue-thumbnailer -s 256 INPUT out.png`.
#include "bench/support/BenchmarkMain.h"
#include "bench/support/ChildRun.h"
#include "bench/support/SyntheticPrint.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace stratavue;
namespace fs = std::filesystem;

namespace {

// setrlimit counts bytes while ulimit -v counts KiB, hence the factor: 300,000 × 1024 =
// 307,200,000 bytes. The cast comes first so that the product is computed in rlim_t.
constexpr rlim_t addressSpaceLimit = rlim_t(300'000) * 1024;
constexpr auto wallTimeLimit = std::chrono::seconds(20);

using Run = bench::ChildRun;

// Forks, lets the child limit itself and turn into the thumbnailer, and leaves the waiting to the
// parent. The limit is set in the child so that the benchmark process, which builds inputs far
// larger than this, keeps its own address space.
Run runThumbnailer(const fs::path& input, const fs::path& output)
{
    // Taken before the fork, so that process creation and program loading count towards the wall
    // time.
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    // A successful execl does not return, so _exit(127) is reached when the program could not be
    // started; 127 is also the shell's status for that. _exit rather than exit keeps the child
    // from flushing stdio buffers and running exit handlers copied from the benchmark.
    if (child == 0) {
        // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit
        // again. Resource limits survive exec, which is what carries this one into the
        // thumbnailer.
        const rlimit limit{addressSpaceLimit, addressSpaceLimit};
        ::setrlimit(RLIMIT_AS, &limit);
        ::execl(STRATAVUE_THUMBNAILER_BINARY, "stratavue-thumbnailer", "-s", "256", input.c_str(), output.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return bench::waitForChild(child, started, wallTimeLimit);
}

// The folder of the generated inputs, made once.
const fs::path& inputFolder()
{
    // Initialised at the first call, so the folder is not set up until an input or a picture needs
    // a path in it.
    static const fs::path folder = bench::makeInputFolder("thumbnailer");
    return folder;
}

// The name is the file's identity: in a kept folder a file already there under that name is
// reused. After changing what a writer produces, change the name or empty the folder, or the old
// content is measured.
fs::path generated(const std::string& name, const std::function<void(std::ofstream&)>& write)
{
    return bench::generatedInput(inputFolder(), name, write);
}

// Copies the value's bytes in host order; this matches STL's little-endian floats on a
// little-endian machine.
void putFloat(std::ofstream& out, float value) { out.write(reinterpret_cast<const char*>(&value), 4); }

// A binary STL of a tube of `sides` × `stacks` quads, `height` mm tall.
void writeTube(std::ofstream& out, int sides, int stacks, float height)
{
    // The 80-byte header is blank, so it does not start with "solid", the word that opens a text
    // STL.
    out << std::string(80, ' ');
    // Two triangles per quad. The file takes 84 + 50 × count bytes, so the count has to match the
    // loops below exactly.
    const auto count = std::uint32_t(2 * sides * stacks);
    out.write(reinterpret_cast<const char*>(&count), 4);
    // Column i sets the angle and row j the height, around the axis x = y = 100 with a radius of
    // 40. For i = sides the angle is a full turn, which after rounding to float gives the same
    // point as i = 0, so the ring closes without a seam.
    const auto corner = [&](int i, int j) {
        const double angle = 2.0 * std::numbers::pi * i / sides;
        putFloat(out, float(100.0 + 40.0 * std::cos(angle)));
        putFloat(out, float(100.0 + 40.0 * std::sin(angle)));
        putFloat(out, height * float(j) / float(stacks));
    };
    for (int j = 0; j < stacks; ++j) {
        for (int i = 0; i < sides; ++i) {
            // The halves are (i, j), (i+1, j), (i+1, j+1) and (i, j), (i+1, j+1), (i, j+1). They
            // share the diagonal and both run counterclockwise seen from outside, so the surface
            // faces outwards throughout.
            for (int half = 0; half < 2; ++half) {
                // The facet normal is left at zero, which leaves the orientation to the order of
                // the corners.
                putFloat(out, 0.0f);
                putFloat(out, 0.0f);
                putFloat(out, 0.0f);
                corner(i, j);
                corner(i + 1, half == 0 ? j : j + 1);
                corner(half == 0 ? i + 1 : i, j + 1);
                // The attribute field that ends the 50-byte record. The length is given because a
                // zero byte would end a C string.
                out.write("\0\0", 2);
            }
        }
    }
}

// Writes the low byte first by shifting, whatever the host's byte order. Bits above the lowest 16
// are dropped.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}
// Low half first, so the signature 0x04034B50 comes out as the bytes 50 4B 03 04, "PK" and two
// numbers.
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A ZIP archive of one DEFLATE entry.
std::string zipOf(const std::string& name, const std::string& content)
{
    // Content and packed data are both held in memory, and sizes go through 32-bit fields here and
    // in zlib, so the content must stay below 4 GiB.
    z_stream stream{};
    // Negative window bits ask for a raw DEFLATE stream; ZIP entries carry no zlib header or
    // checksum trailer.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // With room for the worst case, the single deflate call with Z_FINISH can complete the stream;
    // the string is then cut to the bytes produced.
    std::string packed(deflateBound(&stream, uLong(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    // ZIP stores the checksum of the unpacked content, not of the packed bytes.
    const auto crc = std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    std::string zip;
    // The local header and the central directory record share their middle fields in the same
    // order, so one lambda writes both and adds the directory's extra fields around them. The
    // offset is zero because the single entry starts the archive.
    const auto header = [&](bool central) {
        put32(zip, central ? 0x02014B50 : 0x04034B50);
        if (central) {
            put16(zip, 20);
        }
        put16(zip, 20);
        put16(zip, 0);
        put16(zip, 8);
        put32(zip, 0);
        put32(zip, crc);
        put32(zip, std::uint32_t(packed.size()));
        put32(zip, std::uint32_t(content.size()));
        put16(zip, std::uint32_t(name.size()));
        put16(zip, 0);
        if (central) {
            put16(zip, 0);
            put16(zip, 0);
            put16(zip, 0);
            put32(zip, 0);
            put32(zip, 0); // local header offset
        }
        zip += name;
    };
    header(false);
    zip += packed;
    // The directory's offset has to be read before its record is appended and its size after; the
    // end record needs both.
    const auto directory = std::uint32_t(zip.size());
    header(true);
    const auto directorySize = std::uint32_t(zip.size()) - directory;
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, directorySize);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

// The big-print benchmark's print: 4 round parts of 90 mm, 6,000 moves a layer in 2,000 layers
// of 0.05 mm, three quarters of them fuzzy skin.
void writeBigPrint(std::ofstream& out)
{
    bench::SyntheticPrint print = bench::SyntheticPrint::bigPrint();
    print.source = "big-print.gcode";
    out << print.gcode();
}

// Making the file is deferred to the benchmark's own run, so listing the inputs writes nothing and
// a filtered-out benchmark costs no disk space.
struct Input {
    std::string name;
    std::function<fs::path()> make;
};

std::vector<Input> inputs()
{
    std::vector<Input> all;
    const fs::path fixtures = STRATAVUE_FIXTURES_DIR;
    // directory_iterator does not descend into subfolders, so they are listed here. It throws when
    // a folder is missing.
    for (const fs::path& folder : {fixtures, fixtures / "real", fixtures / "examples"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && extension != ".md" && extension != ".scad") {
                // The path is captured by copy, since entry belongs to the iterator and is gone
                // when the function is called.
                all.push_back({"fixture/" + entry.path().filename().string(), [file = entry.path()] { return file; }});
            }
        }
    }
    if (const char* file = std::getenv("STRATAVUE_BENCH_FILE"); file != nullptr && *file != '\0') {
        all.push_back({"bench-file", [file] { return fs::path(file); }});
    }
    all.push_back({"big-print-12M-segments", [] { return generated("big-print-12M.gcode", writeBigPrint); }});
    // 2 × 1000 × 670 = 1,340,000 triangles make 67,000,084 bytes, just below 64 MiB (67,108,864).
    all.push_back({"largest-stl-64MiB", [] {
                       return generated("largest.stl", [](std::ofstream& out) { writeTube(out, 1000, 670, 100.0f); });
                   }});
    all.push_back({"huge-stl-1GiB-sparse", [] {
                       const fs::path file = generated("huge.stl", [](std::ofstream&) {});
                       // Growing the file writes no data, so on file systems with sparse files it
                       // takes hardly any disk space while reading as 1 GiB of zeros.
                       fs::resize_file(file, std::uintmax_t(1) << 30);
                       return file;
                   }});
    // 2 × 500 × 1 = 1,000 triangles in about 50 kB: the height is what makes this input large, not
    // the file size.
    all.push_back({"thin-tube-1000-triangles-1.6m", [] {
                       return generated("thin-tube.stl", [](std::ofstream& out) { writeTube(out, 500, 1, 1600.0f); });
                   }});
    for (const int mebibytes : {383, 500}) {
        const std::string name = "line-" + std::to_string(mebibytes) + "MiB-without-line-feed";
        // Captured by value, because both functions run after the loop variables are gone.
        all.push_back({name, [name, mebibytes] {
                           return generated(name + ".gcode", [mebibytes](std::ofstream& out) {
                               // Written in 1 MiB pieces so that the whole text is not held in
                               // memory; without a line feed in the block the file is one single
                               // line.
                               const std::string block(1 << 20, 'X');
                               for (int i = 0; i < mebibytes; ++i) {
                                   out << block;
                               }
                           });
                       }});
    }
    all.push_back({"shortest-moves-383MiB", [] {
                       return generated("short-moves.gcode", [](std::ofstream& out) {
                           std::string block;
                           while (block.size() < (std::size_t(1) << 20)) {
                               // X alternates between 1 and 2 so that successive moves have a
                               // length. The 14 bytes are repeated 74,899 times to reach 1 MiB, so
                               // 383 blocks hold about 57 million moves.
                               block += "G1X1E1\nG1X2E1\n";
                           }
                           for (int i = 0; i < 383; ++i) {
                               out << block;
                           }
                       });
                   }});
    all.push_back({"shortest-moves-500MB", [] {
                       return generated("short-moves-500MB.gcode", [](std::ofstream& out) {
                           const std::string block = [] {
                               std::string text;
                               while (text.size() < (std::size_t(1) << 20)) {
                                   text += "G1X1E1\nG1X2E1\n";
                               }
                               return text;
                           }();
                           for (int i = 0; i < 480; ++i) {
                               out << block;
                           }
                       });
                   }});
    all.push_back({"one-move-layers-290MB", [] {
                       return generated("one-move-layers.gcode", [](std::ofstream& out) {
                           // M83 makes extrusion relative, so the repeated E1 extrudes anew on
                           // each layer; with absolute distances it would do so once.
                           out << "G21\nG90\nM83\n";
                           std::string block;
                           // 100,000 layers a block, written 100 times, give 10 million layers of
                           // one move. Z runs from 0.2 to 99.2 and starts over.
                           for (int i = 0; i < 100'000; ++i) {
                               block += ";LAYER_CHANGE\nG1 Z" + std::to_string(i % 100) + ".2 X" +
                                        std::to_string(i % 7) + " E1\n";
                           }
                           for (int i = 0; i < 100; ++i) {
                               out << block;
                           }
                       });
                   }});
    all.push_back({"tube-200-triangles-5m", [] {
                       return generated("tall-tube.stl", [](std::ofstream& out) { writeTube(out, 100, 1, 5000.0f); });
                   }});
    all.push_back({"named-pipe", [] {
                       const fs::path file = inputFolder() / "pipe.gcode";
                       // A pipe left in a kept folder is used again, as mkfifo fails on an
                       // existing path. It is made apart from generated(), which writes through a
                       // file stream. Nothing here writes to the pipe, so a plain blocking open
                       // for reading would wait until the time limit.
                       if (!fs::exists(file)) {
                           ::mkfifo(file.c_str(), 0600);
                       }
                       return file;
                   }});
    all.push_back({"zip-bomb-1GiB", [] {
                       return generated("bomb.gcode", [](std::ofstream& out) {
                           // The zeros shrink about a thousandfold, to roughly 1 MiB on disk. The
                           // unpacked gibibyte is held by the benchmark process, outside the
                           // child's limit.
                           out << zipOf("Metadata/plate_1.gcode", std::string(std::size_t(1) << 30, '\0'));
                       });
                   }});
    all.push_back({"3mf-fan-out", [] {
                       return generated("fan-out.3mf", [](std::ofstream& out) {
                           std::string model = "<model><resources><object id=\"0\"><mesh><vertices>"
                                               "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
                                               "<vertex x=\"0\" y=\"1\" z=\"1\"/></vertices><triangles>"
                                               "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>";
                           // Objects 1 to 7 each place the previous one 30 times, so 210 component
                           // elements stand for 30^7 = 21,870,000,000 copies of one triangle. The
                           // build item below has to name the last id, 7, to reach them all.
                           for (int id = 1; id < 8; ++id) {
                               model += "<object id=\"" + std::to_string(id) + "\"><components>";
                               for (int copy = 0; copy < 30; ++copy) {
                                   model += "<component objectid=\"" + std::to_string(id - 1) + "\"/>";
                               }
                               model += "</components></object>";
                           }
                           model += "</resources><build><item objectid=\"7\"/></build></model>";
                           out << zipOf("3D/3dmodel.model", model);
                       });
                   }});
    return all;
}

void previewOne(benchmark::State& state, const Input& input)
{
    // Made before the measured run, so that writing a large input is not part of it.
    const fs::path file = input.make();
    // Each picture is kept beside the inputs, for people to look at.
    std::string pictureName = "preview-" + input.name + ".png";
    // A slash would be taken as a subfolder: "fixture/a.stl" becomes "preview-fixture-a.stl.png".
    std::ranges::replace(pictureName, '/', '-');
    const fs::path output = inputFolder() / pictureName;
    bench::measureRuns(state, output, [&] { return runThumbnailer(file, output); });
}

} // namespace

int main(int argc, char** argv)
{
    static const std::vector<Input> all = inputs();
    for (const Input& input : all) {
        // The names are known at run time, so registration happens here instead of through the
        // BENCHMARK macro, and before the runner starts. Manual time makes the library report the
        // time handed to it rather than its own clock around the loop.
        benchmark::RegisterBenchmark(("thumbnailer/" + input.name).c_str(), previewOne, input)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return bench::runSelectedBenchmarks(argc, argv);
}
