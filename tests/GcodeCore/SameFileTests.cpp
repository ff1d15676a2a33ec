/*
 * Builds a temporary folder holding one G-code file with several names for it, then asks sameFile
 * and refuseWritingOverSource about each name. One table drives both functions: a destination that
 * counts as the source must be refused with a FileWriteError, and the others must pass without an
 * exception. The fixture makes the folder afresh before the test body and removes it afterwards.
 */
#include "GcodeCore/FileWriteError.h"
#include "GcodeCore/SameFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

using namespace stratavue;
namespace fs = std::filesystem;

namespace {

class SameFileFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and
        // names the folder only after the call.
        std::string pattern = (fs::temp_directory_path() / "stratavue-same-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        write(folder / "part.gcode", "G1 X1\n");
        // The same bytes as part.gcode, so a comparison by content would wrongly call the two
        // files one.
        write(folder / "other.gcode", "G1 X1\n");
        fs::create_symlink(folder / "part.gcode", folder / "link.gcode");
        // A relative target is resolved from the link's own folder, which makes this a chain of
        // two links.
        fs::create_symlink("link.gcode", folder / "link-of-link.png");
        fs::create_hard_link(folder / "part.gcode", folder / "hard.png");
        fs::create_directory(folder / "sub");
    }
    void TearDown() override
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    fs::path folder;
};

TEST_F(SameFileFolder, NamesOfTheSourceAreRefusedAndOthersAllowed)
{
    struct Case {
        const char* name;
        fs::path destination;
        bool same;
    };
    const Case cases[] = {
        {"the same path", folder / "part.gcode", true},
        {"through a folder and back", folder / "sub/../part.gcode", true},
        {"a symbolic link to it", folder / "link.gcode", true},
        {"a link to a link to it", folder / "link-of-link.png", true},
        {"a hard link to it", folder / "hard.png", true},
        {"another file of the same bytes", folder / "other.gcode", false},
        {"a file not made yet", folder / "part.png", false},
        {"a folder", folder / "sub", false},
        {"no path", fs::path(), false},
    };
    const fs::path source = folder / "part.gcode";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameFile(source, c.destination), c.same);
        // The answer may not depend on the order of the arguments, even where one path is empty or
        // does not exist.
        EXPECT_EQ(sameFile(c.destination, source), c.same);
        if (c.same) {
            try {
                refuseWritingOverSource(source, c.destination);
                // Reached only if the call above returns without throwing.
                ADD_FAILURE() << "not refused";
            } catch (const FileWriteError& error) {
                EXPECT_EQ(error.code(), FileWriteError::Code::destinationIsSource);
                // The error carries the destination as it was passed in: for the link it is
                // link.gcode, not the part.gcode it leads to.
                EXPECT_EQ(error.path(), c.destination.string());
            }
        } else {
            EXPECT_NO_THROW(refuseWritingOverSource(source, c.destination));
        }
    }
}

} // namespace
