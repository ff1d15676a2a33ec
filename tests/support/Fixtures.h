#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

// What every test program may use, Qt or not: the shared slicer fixtures.
namespace stratavue::test {

// A file of the shared slicer fixtures; the test fails, naming it, when it is missing.
std::filesystem::path fixturePath(std::string_view name);

// Every byte of a file; none when it cannot be read.
std::vector<std::byte> readWholeFile(const std::filesystem::path& path);

} // namespace stratavue::test
