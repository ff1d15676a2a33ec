/*
 * Checks that a destination is replaced as a whole or left as it was, with no temporary file
 * remaining beside it. Failures come from swapped system calls that set errno, from real limits
 * such as /dev/full, a small tmpfs and a file size limit, and from destinations that are no
 * regular file. A typical test makes a scratch folder, puts oldText at the destination, writes
 * newText over it, and then compares both the content and the folder listing, since a leftover
 * temporary file would show only in the listing.
 */
#include "GcodeCore/WholeFileWriter.h"

#include "tests/support/ScratchDisk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace stratavue;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing destination fails the
// comparison with oldText or newText.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes on return, so the bytes are in the file before a writer starts on it.
void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Views the string's bytes without copying them; the string has to outlive the span.
std::span<const std::byte> bytesOf(const std::string& text) { return std::as_bytes(std::span(text)); }

// A folder of its own under the temporary directory, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp replaces the six X in place and creates the folder, so pattern holds the real
        // name by the time it is copied into path_. If it fails, path_ is empty.
        std::string pattern = (fs::temp_directory_path() / "stratavue-writer-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        // A folder that lacks owner permissions would refuse the removal of its entries, so they
        // are added first. The overloads taking an error_code report failures there instead of
        // throwing out of the destructor.
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const std::string oldText = "the earlier file, kept whole\n";
// Large enough to exceed the limits set below, such as 45'000 accepted bytes or a file size limit
// of 50'000, and to reach the writer in ten pieces of 10'000.
const std::string newText(100'000, 'n');

// Writes newText over a file holding oldText with the given calls; the failure, none on success.
std::optional<FileWriteError> replaceWith(const fs::path& destination, const WholeFileWriter::SystemCalls& calls)
{
    // The constructor stands inside the try too, so a failure at any step from opening to commit
    // is returned. The writer is destroyed before the handler runs, which means its clean-up is
    // over when the caller lists the folder.
    try {
        WholeFileWriter writer(destination, calls);
        // In pieces, as the streaming writers do.
        for (std::size_t done = 0; done < newText.size(); done += 10'000)
            writer.write(std::string_view(newText).substr(done, 10'000));
        writer.commit();
    } catch (const FileWriteError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(WholeFileWriter, WritesTheBytesAndLeavesNothingElse)
{
    ScratchFolder folder;
    const fs::path destination = folder.path() / "report.pdf";
    WholeFileWriter::writeWhole(destination, bytesOf(newText));
    EXPECT_EQ(readText(destination), newText);
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"report.pdf"});

    // The first write found the name free; this one has to replace an existing file and must leave
    // the same listing.
    writeText(destination, oldText);
    WholeFileWriter::writeWhole(destination, bytesOf(newText));
    EXPECT_EQ(readText(destination), newText);
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"report.pdf"});
}

TEST(WholeFileWriter, NewFileFollowsTheUmaskAndAReplacedOneKeepsItsPermissions)
{
    ScratchFolder folder;
    // The umask belongs to the whole process, so the earlier one is kept and put back. With 022, a
    // file created with 0666 ends up as 0644.
    const mode_t mask = ::umask(022);
    const fs::path fresh = folder.path() / "fresh.png";
    WholeFileWriter::writeWhole(fresh, bytesOf(oldText));
    struct stat status {};
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    // st_mode holds the file type as well; 07777 keeps only the permission, set-id and sticky
    // bits.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    ::umask(mask);

    const fs::path privateFile = folder.path() / "journal.json";
    writeText(privateFile, oldText);
    // 0600 is narrower than the default under a 022 mask, so a replacement that took the default
    // mode instead of the old file's would show.
    ASSERT_EQ(::chmod(privateFile.c_str(), 0600), 0);
    WholeFileWriter::writeWhole(privateFile, bytesOf(newText));
    ASSERT_EQ(::stat(privateFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST(WholeFileWriter, EveryFailingCallLeavesTheEarlierFileAndNoOther)
{
    enum class Stage { open, write, fsync, close, rename };
    struct Case {
        const char* name;
        Stage stage;
        int error;
        // Bytes the write call accepts before it fails.
        std::size_t acceptedBytes;
        FileWriteError::Code expected;
    };
    const Case cases[] = {
        {"folder refuses a new file", Stage::open, EACCES, 0, FileWriteError::Code::accessDenied},
        {"read-only file system", Stage::open, EROFS, 0, FileWriteError::Code::readOnly},
        {"disk full at once", Stage::write, ENOSPC, 0, FileWriteError::Code::noSpace},
        {"disk full midway", Stage::write, ENOSPC, 45'000, FileWriteError::Code::noSpace},
        {"quota used up", Stage::write, EDQUOT, 4096, FileWriteError::Code::quotaExceeded},
        {"file size limit", Stage::write, EFBIG, 65'536, FileWriteError::Code::fileTooLarge},
        {"disk error", Stage::write, EIO, 0, FileWriteError::Code::inputOutput},
        // Delayed allocation: the last blocks find no room only when flushed.
        {"flush finds no room", Stage::fsync, ENOSPC, 0, FileWriteError::Code::noSpace},
        {"flush fails", Stage::fsync, EIO, 0, FileWriteError::Code::inputOutput},
        {"network file system reports at close", Stage::close, EDQUOT, 0, FileWriteError::Code::quotaExceeded},
        {"rename refused", Stage::rename, EACCES, 0, FileWriteError::Code::accessDenied},
        {"something else", Stage::rename, EXDEV, 0, FileWriteError::Code::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path destination = folder.path() / "part-edited.gcode";
        writeText(destination, oldText);

        // One member of calls is swapped for each case and the others stay real. The second copy
        // stays untouched so that the write and close replacements can still reach the system.
        WholeFileWriter::SystemCalls calls = WholeFileWriter::SystemCalls::posix();
        const auto real = WholeFileWriter::SystemCalls::posix();
        // Counts across all write calls of one case and starts again at zero for the next.
        std::size_t accepted = 0;
        switch (c.stage) {
        case Stage::open:
            calls.open = [&](const char*, int, mode_t) {
                errno = c.error;
                return -1;
            };
            break;
        case Stage::write:
            calls.write = [&](int fd, const void* bytes, std::size_t count) -> ssize_t {
                if (accepted >= c.acceptedBytes) {
                    errno = c.error;
                    return -1;
                }
                // The cut produces a short write before the error. With 45'000 accepted bytes and
                // calls of 10'000, four pass whole, the fifth is cut to 5'000 and the sixth fails.
                const ssize_t written = real.write(fd, bytes, std::min(count, c.acceptedBytes - accepted));
                // A real failure returns -1, which would become a huge count when cast to an
                // unsigned type, so it is raised to 0 first.
                accepted += static_cast<std::size_t>(std::max<ssize_t>(written, 0));
                return written;
            };
            break;
        case Stage::fsync:
            calls.fsync = [&](int) {
                errno = c.error;
                return -1;
            };
            break;
        case Stage::close:
            calls.close = [&](int fd) {
                // The descriptor is really closed before the error is reported; otherwise each
                // such case would leak one.
                real.close(fd);
                errno = c.error;
                return -1;
            };
            break;
        case Stage::rename:
            // Everything has been written by this point, so the case shows that a complete
            // temporary file is removed as well.
            calls.rename = [&](const char*, const char*, bool) {
                errno = c.error;
                return -1;
            };
            break;
        }
        const auto failure = replaceWith(destination, calls);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), c.expected);
        // The error number has to be that of the failing call, even if clean-up makes further
        // system calls that set errno themselves.
        EXPECT_EQ(failure->systemError(), c.error);
        // The error names the file the caller asked for, not the temporary one.
        EXPECT_EQ(failure->path(), destination.string());
        EXPECT_EQ(readText(destination), oldText);
        EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"part-edited.gcode"});
    }
}

TEST(WholeFileWriter, TheKernelsOwnNoSpaceAnswerIsNamed)
{
    // /dev/full answers every write with ENOSPC, as a full disk does.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";
    ScratchFolder folder;
    const fs::path destination = folder.path() / "card.png";
    writeText(destination, oldText);
    WholeFileWriter::SystemCalls calls = WholeFileWriter::SystemCalls::posix();
    // The writer's own descriptor is ignored and the bytes go to /dev/full, so errno is set by the
    // kernel rather than by the test. The descriptor has to stay open until replaceWith returns.
    calls.write = [full](int, const void* bytes, std::size_t count) { return ::write(full, bytes, count); };
    const auto failure = replaceWith(destination, calls);
    ::close(full);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FileWriteError::Code::noSpace);
    EXPECT_EQ(readText(destination), oldText);
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"card.png"});
}

TEST(WholeFileWriter, ShortWritesAndInterruptionsAreCarriedOn)
{
    ScratchFolder folder;
    const fs::path destination = folder.path() / "journal.json";
    WholeFileWriter::SystemCalls calls = WholeFileWriter::SystemCalls::posix();
    int call = 0;
    // Every third call is interrupted and the others take at most 777 bytes, so the 100'000 bytes
    // need at least 129 successful calls. The writer has to advance by the returned count and
    // repeat an interrupted call; a lost or doubled piece would change the length.
    calls.write = [&](int fd, const void* bytes, std::size_t count) -> ssize_t {
        if (++call % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, bytes, std::min<std::size_t>(count, 777));
    };
    ASSERT_FALSE(replaceWith(destination, calls).has_value());
    EXPECT_EQ(readText(destination), newText);
}

TEST(WholeFileWriter, AWriterLeftUncommittedLeavesNoTrace)
{
    ScratchFolder folder;
    const fs::path destination = folder.path() / "timelapse.mp4";
    writeText(destination, oldText);
    {
        // The inner scope ends the writer without a commit, so its destructor has to remove the
        // temporary file.
        WholeFileWriter writer(destination);
        writer.write(newText);
        EXPECT_EQ(test::folderListing(folder.path()).size(), 2u) << "the temporary file lies beside it";
    }
    EXPECT_EQ(readText(destination), oldText);
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"timelapse.mp4"});

    WholeFileWriter discarded(folder.path() / "other.gif");
    discarded.write(newText);
    discarded.discard();
    // After discard the object still exists but takes no more bytes. It is also alive when the
    // folder is listed below, so discard itself must have removed the temporary file.
    EXPECT_THROW(discarded.write(newText), FileWriteError);
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"timelapse.mp4"});
}

TEST(WholeFileWriter, SeekingBackRewritesInPlace)
{
    ScratchFolder folder;
    const fs::path destination = folder.path() / "clip.mp4";
    WholeFileWriter writer(destination);
    writer.write(std::string_view("aaaa"));
    // Going back to offset 1 and writing two bytes turns "aaaa" into "abba". The position is then
    // 1 + 2 = 3 while the size stays 4, and commit must keep the last byte although it lies beyond
    // the position.
    writer.seek(1);
    writer.write(std::string_view("bb"));
    EXPECT_EQ(writer.position(), 3u);
    EXPECT_EQ(writer.size(), 4u);
    writer.commit();
    EXPECT_EQ(readText(destination), "abba");
}

TEST(WholeFileWriter, NeverReplacingKeepsWhatStandsThere)
{
    ScratchFolder folder;
    const fs::path backup = folder.path() / "journal.json.bak";
    writeText(backup, oldText);
    try {
        // The refusal has to come as an exception; a quiet return would reach FAIL, which ends the
        // test.
        WholeFileWriter::writeWhole(backup, bytesOf(newText), WholeFileWriter::Replace::never);
        FAIL() << "an existing backup was replaced";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.code(), FileWriteError::Code::alreadyExists);
    }
    EXPECT_EQ(readText(backup), oldText);
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"journal.json.bak"});

    // Replace::never refuses only a name that is taken; a free one is written as usual.
    WholeFileWriter::writeWhole(folder.path() / "journal.json.bak.1", bytesOf(newText),
                                WholeFileWriter::Replace::never);
    EXPECT_EQ(readText(folder.path() / "journal.json.bak.1"), newText);
}

TEST(WholeFileWriter, DestinationsThatCannotTakeAFile)
{
    ScratchFolder folder;
    fs::create_directory(folder.path() / "taken");
    struct Case {
        const char* name;
        fs::path destination;
        FileWriteError::Code expected;
    };
    // A name of 300 bytes is longer than the 255 that the usual Linux file systems allow.
    const Case cases[] = {
        {"a folder stands there", folder.path() / "taken", FileWriteError::Code::destinationIsFolder},
        {"no such folder", folder.path() / "missing" / "a.gcode", FileWriteError::Code::folderMissing},
        {"name too long", folder.path() / std::string(300, 'x'), FileWriteError::Code::nameTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WholeFileWriter::writeWhole(c.destination, bytesOf(newText));
            // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << "written";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.code(), c.expected);
        }
    }
    // The writer must not create the missing parent folder, nor leave a temporary file beside or
    // inside the existing one.
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"taken"});
}

TEST(WholeFileWriter, OnlyARegularFileOrANewNameIsWrittenOver)
{
    // A rename swaps whatever stands at the name for the new file: a device node (as root, even
    // /dev/null), a pipe another program reads, or the folder a link names would be lost.
    ScratchFolder folder;
    const fs::path pipe = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder.path() / "real");
    fs::create_symlink("/dev/null", folder.path() / "device-link");
    // A relative link target is resolved from the folder that holds the link, so "pipe" means the
    // pipe made above.
    fs::create_symlink("pipe", folder.path() / "pipe-link");
    fs::create_symlink("real", folder.path() / "folder-link");
    struct Case {
        const char* name;
        fs::path destination;
        FileWriteError::Code expected;
    };
    const Case cases[] = {
        {"a device", "/dev/null", FileWriteError::Code::notRegularFile},
        {"a pipe", pipe, FileWriteError::Code::notRegularFile},
        {"a link to a device", folder.path() / "device-link", FileWriteError::Code::notRegularFile},
        {"a link to a pipe", folder.path() / "pipe-link", FileWriteError::Code::notRegularFile},
        {"a link to a folder", folder.path() / "folder-link", FileWriteError::Code::destinationIsFolder},
    };
    // Both modes have to refuse every row. Even where a link would itself be replaced, what it
    // points to decides whether the write is allowed and which error is given.
    for (const auto links : {WholeFileWriter::Links::follow, WholeFileWriter::Links::replace}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (links == WholeFileWriter::Links::follow ? ", followed" : ", replaced"));
            try {
                // All three steps stand inside the try, so the test does not fix which of them
                // refuses the destination.
                WholeFileWriter writer(c.destination, WholeFileWriter::SystemCalls::posix(), links);
                writer.write(bytesOf(newText));
                writer.commit();
                ADD_FAILURE() << "written";
            } catch (const FileWriteError& error) {
                EXPECT_EQ(error.code(), c.expected);
            }
        }
    }
    struct stat status {};
    // lstat looks at the name itself without opening it; opening a pipe to read it could block
    // until a writer appears.
    ASSERT_EQ(::lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "device-link"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "folder-link"));
    EXPECT_EQ(test::folderListing(folder.path()),
              (std::vector<std::string>{"device-link", "folder-link", "pipe", "pipe-link", "real"}));
    EXPECT_TRUE(fs::is_empty(folder.path() / "real"));
}

TEST(WholeFileWriter, ADeviceThatTakesTheNameMeanwhileIsLeftAlone)
{
    ScratchFolder folder;
    const fs::path destination = folder.path() / "card.png";
    // The name is still free here, so nothing can be refused yet. The pipe appears only after the
    // bytes are written, which means commit has to look at the destination again before it
    // renames.
    WholeFileWriter writer(destination);
    writer.write(bytesOf(newText));
    ASSERT_EQ(::mkfifo(destination.c_str(), 0600), 0);
    try {
        writer.commit();
        ADD_FAILURE() << "written";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.code(), FileWriteError::Code::notRegularFile);
    }
    struct stat status {};
    ASSERT_EQ(::lstat(destination.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // The writer is still alive at this point, so the failed commit itself must have removed the
    // temporary file.
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"card.png"});
}

TEST(WholeFileWriter, LongNamesAndLinksAreWrittenThrough)
{
    ScratchFolder folder;
    // 245 + 6 = 251 bytes, just under the usual limit of 255. A temporary name made by adding more
    // than four characters to this one would not fit.
    const std::string longName = std::string(245, 'l') + ".gcode";
    WholeFileWriter::writeWhole(folder.path() / longName, bytesOf(newText));
    EXPECT_EQ(readText(folder.path() / longName), newText);

    fs::create_directory(folder.path() / "real");
    writeText(folder.path() / "real" / "target.json", oldText);
    // The target is relative to the link's folder, not to the working directory, and the writer
    // has to resolve it that way.
    fs::create_symlink("real/target.json", folder.path() / "link.json");
    WholeFileWriter::writeWhole(folder.path() / "link.json", bytesOf(newText));
    // Renaming onto the link's own name would turn it into a regular file and leave the target
    // with the old text.
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.json"));
    EXPECT_EQ(readText(folder.path() / "real" / "target.json"), newText);
}

// In a shared folder a link at the name may be another user's trap: the writer then replaces the
// link itself and never writes to what it names.
TEST(WholeFileWriter, ALinkCanBeReplacedInsteadOfFollowed)
{
    ScratchFolder folder;
    writeText(folder.path() / "victim.txt", oldText);
    fs::create_symlink("victim.txt", folder.path() / "card.png");
    WholeFileWriter writer(folder.path() / "card.png", WholeFileWriter::SystemCalls::posix(),
                           WholeFileWriter::Links::replace);
    writer.write(bytesOf(newText));
    writer.commit();
    // Reading card.png would give newText even if the link had been followed, so the link check
    // and the unchanged victim.txt are what tell the two modes apart.
    EXPECT_FALSE(fs::is_symlink(folder.path() / "card.png"));
    EXPECT_EQ(readText(folder.path() / "card.png"), newText);
    EXPECT_EQ(readText(folder.path() / "victim.txt"), oldText);
}

TEST(WholeFileWriter, RealFullAndReadOnlyDisks)
{
    const auto disk = test::ScratchDisk::mount(256 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const fs::path destination = disk->root() / "part-edited.gcode";
    // The earlier file has to be in place before the space is used up and the disk turns
    // read-only.
    writeText(destination, oldText);

    // Room for part of the new file only: the write stops midway.
    disk->fill(16 * 1024);
    auto failure = replaceWith(destination, WholeFileWriter::SystemCalls::posix());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FileWriteError::Code::noSpace);
    EXPECT_EQ(readText(destination), oldText);
    EXPECT_EQ(test::folderListing(disk->root()), std::vector<std::string>{"part-edited.gcode"});

    ASSERT_TRUE(disk->makeReadOnly());
    // The same destination is tried again, now with a different error expected: the read-only
    // state has to be reported, not the lack of space.
    failure = replaceWith(destination, WholeFileWriter::SystemCalls::posix());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FileWriteError::Code::readOnly);
    EXPECT_EQ(readText(destination), oldText);
}

TEST(WholeFileWriter, FileSizeLimitOfTheProcess)
{
    ScratchFolder folder;
    const fs::path destination = folder.path() / "timelapse.gif";
    writeText(destination, oldText);
    // Declared outside the inner scope so that the result outlives the limit object. newText is
    // twice the 50'000 given there, so the write cannot finish.
    std::optional<FileWriteError> failure;
    {
        const test::FileSizeLimit limit(50'000);
        ASSERT_TRUE(limit.isActive());
        failure = replaceWith(destination, WholeFileWriter::SystemCalls::posix());
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FileWriteError::Code::fileTooLarge);
    EXPECT_EQ(readText(destination), oldText);
    EXPECT_EQ(test::folderListing(folder.path()), std::vector<std::string>{"timelapse.gif"});
}

} // namespace
