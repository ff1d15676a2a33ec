// Reads arbitrary bytes as a 3MF model part (or, when they start like a ZIP archive, as a
// whole 3MF archive) and slices the triangles.

#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLSlicer.h"

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace stratavue;
    const auto bytes = fuzzing::bytesOf(data, size);
    try {
        std::vector<Triangle> triangles;
        if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
            auto payload = ModelMeshReader::payload(bytes);
            if (auto* mesh = std::get_if<std::vector<Triangle>>(&payload)) {
                triangles = std::move(*mesh);
            }
        } else {
            // Every referenced part is this same part again, so references and caching are exercised.
            const ModelMeshReader::Resolver resolve = [&](std::string_view path) -> std::optional<std::vector<std::byte>> {
                if (path.find("missing") != std::string_view::npos) {
                    return std::nullopt;
                }
                return std::vector<std::byte>(bytes.begin(), bytes.end());
            };
            triangles = ModelMeshReader::triangles(bytes, resolve);
        }
        if (!triangles.empty()) {
            const STLSlicer slicer(STLSlicer::Configuration{0.2, 3000.0f, 200'000});
            (void)slicer.makePrintJob(triangles, "fuzz.3mf", {}, [](const ParseProgress&) {});
        }
    } catch (const ParseError&) {
    }
    return 0;
}
