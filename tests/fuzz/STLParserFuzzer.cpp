// Feeds arbitrary bytes to the STL reader and slices what it reads.

#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    stratavue::fuzzing::readSTL(stratavue::fuzzing::bytesOf(data, size));
    return 0;
}
