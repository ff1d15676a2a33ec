// Replays every input kept from fuzzing through its fuzz target's own harness: each must end in a
// result or a ParseError, never a crash or a sanitizer report.

#include "tests/fuzz/FuzzHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace stratavue;

namespace {

// Opens the file in binary mode so that no platform's line-end translation alters the bytes a fuzz
// target once saw. An empty file gives an empty vector, which is still replayed.
std::vector<std::byte> readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

const fuzzing::Harness* harnessFor(const std::string& folder)
{
    // The folder's name is the only link between inputs and harness, so it must equal a harness's
    // target exactly.
    const auto found = std::ranges::find(fuzzing::harnesses, folder, &fuzzing::Harness::target);
    return found != std::end(fuzzing::harnesses) ? &*found : nullptr;
}

} // namespace

TEST(FuzzRegressions, KeptInputsReadWithoutCrashing)
{
    const std::filesystem::path root = std::filesystem::path(STRATAVUE_TEST_SOURCE_DIR) / ".." / "fuzz" / "regressions";
    // The loop's directory_iterator would throw on a missing folder, so the test stops here first.
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    std::size_t replayedFolders = 0;
    for (const auto& folder : std::filesystem::directory_iterator(root)) {
        const std::string name = folder.path().filename().string();
        SCOPED_TRACE(name);
        const fuzzing::Harness* harness = harnessFor(name);
        // A stray file beside the folders fails here too, and the remaining folders are still
        // replayed.
        if (!folder.is_directory() || harness == nullptr) {
            ADD_FAILURE() << "no fuzz target is named " << name;
            continue;
        }
        std::size_t replayed = 0;
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            SCOPED_TRACE(file.path().filename().string());
            // The result is dropped: getting past this call is the whole check.
            harness->read(readAll(file.path()));
            ++replayed;
        }
        EXPECT_GT(replayed, 0u) << "an empty folder of kept inputs";
        ++replayedFolders;
    }
    // Unknown names were skipped uncounted, so a shortfall means a target without a folder.
    EXPECT_EQ(replayedFolders, std::size(fuzzing::harnesses)) << "every fuzz target keeps its regression inputs";
}
