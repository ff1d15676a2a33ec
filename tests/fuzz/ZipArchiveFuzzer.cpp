// Opens arbitrary bytes as a ZIP archive and extracts every entry.

#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    stratavue::fuzzing::readZip(stratavue::fuzzing::bytesOf(data, size));
    return 0;
}
