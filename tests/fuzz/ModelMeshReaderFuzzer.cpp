// Reads arbitrary bytes as a 3MF model part and slices the triangles, or, when they start like a
// ZIP archive, loads them as the application loads a 3MF file (G-code plates included). Smaller
// segment budgets than the application's keep each run quick; the model reader's are its own.

#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLSlicer.h"

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace stratavue;
    const auto bytes = fuzzing::bytesOf(data, size);
    static const GcodeParser parser(GcodeParser::Configuration{4'096, 200'000});
    static const STLSlicer slicer(STLSlicer::Configuration{0.2, 3000.0f, 200'000});
    try {
        if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
            (void)PrintJobLoader::job(bytes, "fuzz.3mf", parser, slicer, {});
            return 0;
        }
        // Every referenced part is this same part again, so references and caching are exercised.
        const ModelMeshReader::Resolver resolve = [&](std::string_view path) -> std::optional<std::vector<std::byte>> {
            if (path.find("missing") != std::string_view::npos) {
                return std::nullopt;
            }
            return std::vector<std::byte>(bytes.begin(), bytes.end());
        };
        const std::vector<Triangle> triangles = ModelMeshReader::triangles(bytes, resolve);
        if (!triangles.empty()) {
            (void)slicer.makePrintJob(triangles, "fuzz.3mf", {}, [](const ParseProgress&) {});
        }
    } catch (const ParseError&) {
    }
    return 0;
}
