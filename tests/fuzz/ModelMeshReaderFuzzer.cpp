// Reads arbitrary bytes as a 3MF model part, or as a 3MF file when they start like a ZIP archive.

#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    stratavue::fuzzing::readModel(stratavue::fuzzing::bytesOf(data, size));
    return 0;
}
