// Feeds arbitrary bytes to the STL reader and slices what it reads.

#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLParser.h"
#include "GcodeCore/STLSlicer.h"

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace stratavue;
    try {
        auto model = STLParser::parse(fuzzing::bytesOf(data, size));
        const STLSlicer slicer(STLSlicer::Configuration{0.2, 3000.0f, 200'000});
        const PrintJob job = slicer.makePrintJob(model.triangles, "fuzz.stl", std::move(model.warnings), [](const ParseProgress&) {});
        (void)job.segmentCount();
    } catch (const ParseError&) {
    }
    return 0;
}
