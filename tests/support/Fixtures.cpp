/*
 * Locates the shared fixtures, reads them whole and makes filtered copies. Paths come from
 * fixturePath, which only records a missing file as a test failure, so callers carry on and must
 * handle the unreadable path.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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
    // The last read falls short and fails but still delivers bytes: 70000 bytes arrive as 65536,
    // then 4464.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const auto* first = reinterpret_cast<const std::byte*>(chunk);
        bytes.insert(bytes.end(), first, first + in.gcount());
    }
    return bytes;
}

bool copyFixtureWithoutLines(std::string_view fixture, std::string_view prefix, const std::filesystem::path& copy)
{
    std::ifstream in(fixturePath(fixture), std::ios::binary);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    std::string line;
    while (in && out && std::getline(in, line)) {
        if (!std::string_view(line).starts_with(prefix))
            out << line << '\n';
    }
    out.close();
    // A fixture that never opened has not reached its end, so it yields false.
    return in.eof() && !out.fail();
}

} // namespace stratavue::test
