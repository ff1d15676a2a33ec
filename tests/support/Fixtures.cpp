#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace stratavue::test {

std::filesystem::path fixturePath(std::string_view name)
{
    const std::filesystem::path path = std::filesystem::path(STRATAVUE_FIXTURES_DIR) / name;
    EXPECT_TRUE(std::filesystem::exists(path)) << "missing fixture: " << path;
    return path;
}

std::vector<std::byte> readWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::byte> bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const auto* first = reinterpret_cast<const std::byte*>(chunk);
        bytes.insert(bytes.end(), first, first + in.gcount());
    }
    return bytes;
}

} // namespace stratavue::test
