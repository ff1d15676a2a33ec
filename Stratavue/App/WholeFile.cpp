#include "Stratavue/App/WholeFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace stratavue {

namespace {

std::string reasonOf(int error) { return std::generic_category().message(error); }

// A new file beside the destination, made with O_EXCL under a random name so that nothing put
// there in advance is opened; -1 with errno set when none can be made.
int createBeside(const std::filesystem::path& destination, std::filesystem::path& created)
{
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", QRandomGenerator::system()->generate());
        created = folder / ("." + destination.filename().string() + suffix);
        // 0666: the new file gets the permissions the user's umask gives any file.
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::optional<std::string> writeFileWhole(const std::filesystem::path& destination, const QByteArray& bytes)
{
    std::filesystem::path created;
    const int fd = createBeside(destination, created);
    if (fd < 0)
        return reasonOf(errno);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (!written || !closed) {
        ::unlink(created.c_str());
        return reasonOf(!written ? writeError : closeError);
    }
    if (::rename(created.c_str(), destination.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(created.c_str());
        return reasonOf(renameError);
    }
    return std::nullopt;
}

} // namespace stratavue
