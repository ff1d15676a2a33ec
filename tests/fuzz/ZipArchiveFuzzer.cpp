// Opens arbitrary bytes as a ZIP archive and extracts every entry.

#include "GcodeCore/ParseError.h"
#include "GcodeCore/ZipArchive.h"

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace stratavue;
    try {
        // A smaller budget than the application's keeps each run quick; the logic is the same.
        ZipArchive archive(fuzzing::bytesOf(data, size), std::int64_t(64) << 20);
        (void)archive.entries(".gcode");
        for (const auto& entry : archive.entries()) {
            try {
                (void)archive.data(entry);
            } catch (const ParseError&) {
            }
        }
    } catch (const ParseError&) {
    }
    return 0;
}
