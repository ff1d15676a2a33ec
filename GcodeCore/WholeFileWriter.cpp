#include "GcodeCore/WholeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace stratavue {

namespace {

// Longest part of the destination's name kept in the temporary file's name, so that the
// temporary name stays within the usual 255-byte limit of a file name.
constexpr std::size_t keptNameBytes = 200;
constexpr int nameAttempts = 64;

std::string randomSuffix()
{
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string suffix(8, 'x');
    for (char& c : suffix)
        c = alphabet[pick(source)];
    return suffix;
}

int renameInPlace(const char* from, const char* to, bool replace)
{
    if (replace)
        return ::rename(from, to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // A hard link never replaces what stands at its name.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return -1;
    // A file system without links: the check and the rename are two steps.
    struct stat existing {};
    if (::lstat(to, &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

// Makes the rename itself durable; the file is in place already, so a failure changes nothing.
void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::filesystem::path resolvedTarget(const std::filesystem::path& destination)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(destination, error))
        return destination;
    std::filesystem::path target = std::filesystem::weakly_canonical(destination, error);
    return error ? destination : target;
}

// A rename replaces whatever stands at its name: a device node (as root), a pipe or a socket
// would be swapped for a plain file. Only a regular file or a new name takes the file, also
// through a link; zero when the destination may be written, else the errno-like cause.
int unwritableKind(const std::filesystem::path& destination)
{
    struct stat status {};
    if (::stat(destination.c_str(), &status) != 0)
        return 0; // nothing there yet (or a dangling link): a new name; other causes fail on their own
    if (S_ISREG(status.st_mode))
        return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
}

FileWriteError unwritableDestination(int kind, std::string path)
{
    if (kind == EISDIR)
        return FileWriteError::fromSystemError(EISDIR, std::move(path));
    return {FileWriteError::Code::notRegularFile, kind, std::move(path)};
}

} // namespace

WholeFileWriter::SystemCalls WholeFileWriter::SystemCalls::posix()
{
    SystemCalls calls;
    calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.write = [](int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.rename = renameInPlace;
    return calls;
}

WholeFileWriter::WholeFileWriter(std::filesystem::path destination, SystemCalls calls, Links links)
    : destination_(std::move(destination)), calls_(std::move(calls)), links_(links)
{
    openTemporary();
}

WholeFileWriter::~WholeFileWriter() { discard(); }

std::filesystem::path WholeFileWriter::writtenPath() const
{
    return links_ == Links::follow ? resolvedTarget(destination_) : destination_;
}

void WholeFileWriter::openTemporary()
{
    if (const int kind = unwritableKind(destination_))
        throw unwritableDestination(kind, destination_.string());
    const std::filesystem::path target = writtenPath();
    std::string name = target.filename().string();
    if (name.size() > keptNameBytes)
        name.resize(keptNameBytes);
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        std::filesystem::path candidate = target.parent_path() / ("." + name + "." + randomSuffix());
        // 0666 less the user's umask, as any new file of theirs.
        const int fd = calls_.open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST)
            throw FileWriteError::fromSystemError(errno, destination_.string());
    }
    throw FileWriteError::fromSystemError(EEXIST, destination_.string());
}

void WholeFileWriter::write(std::span<const std::byte> bytes)
{
    if (fd_ < 0)
        fail(EBADF);
    const std::byte* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = calls_.write(fd_, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        // A write that takes nothing and reports nothing would loop for ever.
        if (written == 0)
            fail(EIO);
        const auto count = static_cast<std::size_t>(written);
        next += count;
        left -= count;
        position_ += count;
        size_ = std::max(size_, position_);
    }
}

void WholeFileWriter::write(std::string_view text) { write(std::as_bytes(std::span(text.data(), text.size()))); }

void WholeFileWriter::seek(std::uint64_t offset)
{
    if (fd_ < 0)
        fail(EBADF);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        fail(errno);
    position_ = offset;
}

void WholeFileWriter::commit(Replace replace)
{
    if (fd_ < 0)
        fail(EBADF);
    const std::filesystem::path target = writtenPath();
    // The new file keeps the permissions the user gave the one it replaces.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd_, existing.st_mode & 07777);
    // A file system that cannot sync a regular file says EINVAL; there is nothing to wait for.
    if (calls_.fsync(fd_) != 0 && errno != EINVAL)
        fail(errno);
    // close() is where some file systems (NFS, FUSE) report a write that did not reach the disk.
    const int fd = std::exchange(fd_, -1);
    if (calls_.close(fd) != 0 && errno != EINTR)
        fail(errno);
    // Something may have taken the name since the writer was made.
    if (const int kind = unwritableKind(destination_)) {
        discard();
        throw unwritableDestination(kind, destination_.string());
    }
    if (calls_.rename(temporary_.c_str(), target.c_str(), replace == Replace::existing) != 0)
        fail(errno);
    temporary_.clear();
    syncFolder(target.parent_path());
}

void WholeFileWriter::discard() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void WholeFileWriter::fail(int systemError)
{
    discard();
    throw FileWriteError::fromSystemError(systemError, destination_.string());
}

void WholeFileWriter::writeWhole(const std::filesystem::path& destination, std::span<const std::byte> bytes,
                                 Replace replace, SystemCalls calls)
{
    WholeFileWriter writer(destination, std::move(calls));
    writer.write(bytes);
    writer.commit(replace);
}

} // namespace stratavue
