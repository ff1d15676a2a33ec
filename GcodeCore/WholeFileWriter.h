#pragma once

#include "GcodeCore/FileWriteError.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace stratavue {

// The one way this program writes a file: whole or not at all. The bytes go to a new hidden
// file beside the destination (created exclusively, under a name nobody can predict); every
// write is checked; commit() flushes the file to the disk (fsync), closes it, checks that too,
// and only then renames it over the destination in one step. A failure at any point, or the
// writer's destruction before commit(), removes the temporary file and leaves the destination
// as it was. Every failure throws FileWriteError naming the system's cause. A destination that
// is a symbolic link is written through to its target, whose permissions the new file keeps.
// Only a regular file or a new name is written over: a folder, device, pipe or socket at the
// destination (or at the end of its link) is refused and left as it was.
// One thread at a time.
class WholeFileWriter final {
public:
    // The system calls the writer makes, each returning and setting errno as its POSIX
    // namesake; a test replaces one to make it fail as a full or broken disk would.
    struct SystemCalls {
        std::function<int(const char* path, int flags, mode_t mode)> open;
        std::function<ssize_t(int fd, const void* bytes, std::size_t count)> write;
        std::function<int(int fd)> fsync;
        std::function<int(int fd)> close;
        // Moves `from` to `to`; with `replace` false it fails with EEXIST when `to` exists.
        std::function<int(const char* from, const char* to, bool replace)> rename;

        // The real calls.
        static SystemCalls posix();
    };

    // Whether commit() may replace a file that stands at the destination.
    enum class Replace { existing, never };
    // What a symbolic link at the destination means: the file it names is written (a user's own
    // link to their file), or the link itself is replaced and its target never touched (a shared
    // folder, where a link may be another user's trap).
    enum class Links { follow, replace };

    // Creates the temporary file. Throws FileWriteError when it cannot be made.
    explicit WholeFileWriter(std::filesystem::path destination, SystemCalls calls = SystemCalls::posix(),
                             Links links = Links::follow);
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;
    ~WholeFileWriter();

    // Writes all the bytes at the current position, retrying short writes. Throws
    // FileWriteError; the writer is then discarded.
    void write(std::span<const std::byte> bytes);
    void write(std::string_view text);
    // Moves the position for the next write (a muxer goes back to fill in its header).
    void seek(std::uint64_t offset);
    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return size_; }

    // Syncs, closes and moves the file into place, then syncs the folder (best effort: the
    // file is in place by then). Throws FileWriteError (alreadyExists when `replace` is never
    // and a file stands there); the writer is then discarded and the destination untouched.
    void commit(Replace replace = Replace::existing);
    // Removes the temporary file; the destination stays as it was. No effect after commit().
    void discard() noexcept;
    bool isOpen() const { return fd_ >= 0; }
    const std::filesystem::path& destination() const { return destination_; }

    // Writes `bytes` as the whole file at `destination`. Throws FileWriteError.
    static void writeWhole(const std::filesystem::path& destination, std::span<const std::byte> bytes,
                           Replace replace = Replace::existing, SystemCalls calls = SystemCalls::posix());

private:
    [[noreturn]] void fail(int systemError);
    // The file the bytes go to: the destination, or the target of its link when links are followed.
    std::filesystem::path writtenPath() const;
    void openTemporary();

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    SystemCalls calls_;
    Links links_ = Links::follow;
    int fd_ = -1;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
};

} // namespace stratavue
