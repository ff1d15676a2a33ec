// Replays every input kept from fuzzing: each must end in a job or a ParseError, never a crash.

#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLParser.h"
#include "GcodeCore/STLSlicer.h"
#include "GcodeCore/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace stratavue;

namespace {

std::vector<std::byte> readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

const STLSlicer smallSlicer(STLSlicer::Configuration{0.2, 3000.0f, 200'000});

void readSTL(std::span<const std::byte> bytes)
{
    auto model = STLParser::parse(bytes);
    smallSlicer.makePrintJob(model.triangles, "regression.stl", std::move(model.warnings), {});
}

void readZip(std::span<const std::byte> bytes)
{
    ZipArchive archive(bytes, std::int64_t(64) << 20);
    for (const auto& entry : archive.entries()) {
        try {
            archive.data(entry);
        } catch (const ParseError&) {
        }
    }
}

void readModel(std::span<const std::byte> bytes)
{
    std::vector<Triangle> triangles;
    if (bytes.size() >= 2 && bytes[0] == std::byte{'P'} && bytes[1] == std::byte{'K'}) {
        auto payload = ModelMeshReader::payload(bytes);
        if (auto* mesh = std::get_if<std::vector<Triangle>>(&payload)) {
            triangles = std::move(*mesh);
        }
    } else {
        triangles = ModelMeshReader::triangles(bytes, [&](std::string_view path) -> std::optional<std::vector<std::byte>> {
            if (path.find("missing") != std::string_view::npos) {
                return std::nullopt;
            }
            return std::vector<std::byte>(bytes.begin(), bytes.end());
        });
    }
    if (!triangles.empty()) {
        smallSlicer.makePrintJob(triangles, "regression.3mf", {}, {});
    }
}

} // namespace

TEST(FuzzRegressions, KeptInputsReadWithoutCrashing)
{
    const std::filesystem::path root = std::filesystem::path(STRATAVUE_TEST_SOURCE_DIR) / ".." / "fuzz" / "regressions";
    const std::pair<const char*, std::function<void(std::span<const std::byte>)>> readers[] = {
        {"STLParserFuzzer", readSTL},
        {"ZipArchiveFuzzer", readZip},
        {"ModelMeshReaderFuzzer", readModel},
    };
    for (const auto& [folder, read] : readers) {
        if (!std::filesystem::is_directory(root / folder)) {
            continue;
        }
        for (const auto& file : std::filesystem::directory_iterator(root / folder)) {
            SCOPED_TRACE(file.path().string());
            const auto bytes = readAll(file.path());
            try {
                read(bytes);
            } catch (const ParseError&) {
            }
        }
    }
}
