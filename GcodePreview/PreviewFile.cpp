#include "GcodePreview/PreviewFile.h"

#include "GcodeCore/ParseError.h"
#include "GcodePreview/PreviewError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stratavue {

PreviewFile PreviewFile::open(const std::filesystem::path& path, std::int64_t sizeLimit)
{
    // O_NONBLOCK: opening a pipe without a writer or a device would otherwise wait.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        throw ParseError::unreadable(path.filename().string());
    }
    PreviewFile file(descriptor, 0, path);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throw ParseError::unreadable(path.filename().string());
    }
    if (!S_ISREG(status.st_mode)) {
        throw ParseError::unreadable(path.filename().string());
    }
    file.size_ = std::int64_t(status.st_size);
    if (file.size_ > sizeLimit) {
        throw PreviewError::fileTooLarge(file.size_, sizeLimit);
    }
    // Reads of a regular file never wait; blocking mode keeps them plain.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return file;
}

PreviewFile::PreviewFile(PreviewFile&& other) noexcept
    : descriptor_(other.descriptor_), size_(other.size_), path_(std::move(other.path_))
{
    other.descriptor_ = -1;
}

PreviewFile::~PreviewFile()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::size_t PreviewFile::readSome(std::span<std::byte> into)
{
    for (;;) {
        const ssize_t got = ::read(descriptor_, into.data(), into.size());
        if (got >= 0) {
            return std::size_t(got);
        }
        if (errno != EINTR) {
            throw ParseError::unreadable(path_.filename().string());
        }
    }
}

std::vector<std::byte> PreviewFile::readAll()
{
    // The size when opened bounds the memory: a file that grows meanwhile is read up to it.
    std::vector<std::byte> bytes(static_cast<std::size_t>(size_));
    std::size_t held = 0;
    while (held < bytes.size()) {
        const std::size_t got = readSome(std::span<std::byte>(bytes).subspan(held));
        if (got == 0) {
            break;
        }
        held += got;
    }
    bytes.resize(held);
    return bytes;
}

} // namespace stratavue
