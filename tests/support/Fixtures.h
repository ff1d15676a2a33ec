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

// Writes a fixture to `copy` without its lines that start with `prefix` (";TIME": a print whose
// slicer declared no time); false when either file cannot be read or written whole.
bool copyFixtureWithoutLines(std::string_view fixture, std::string_view prefix, const std::filesystem::path& copy);

} // namespace stratavue::test
