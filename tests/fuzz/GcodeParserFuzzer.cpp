// Feeds arbitrary bytes to the G-code parser.

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseError.h"

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace stratavue;
    static const GcodeParser parser(GcodeParser::Configuration{4'096, 200'000});
    try {
        const PrintJob job = parser.parseSynchronously(fuzzing::bytesOf(data, size), "fuzz.gcode", [](const ParseProgress&) {});
        (void)job.segmentCount();
    } catch (const ParseError&) {
    }
    return 0;
}
