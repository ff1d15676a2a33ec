// Feeds arbitrary bytes to the G-code parser.

#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    stratavue::fuzzing::readGcode(stratavue::fuzzing::bytesOf(data, size));
    return 0;
}
