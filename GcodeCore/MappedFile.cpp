/*
 * Maps a regular file read-only and gives the mapping a single owner. open checks the file through
 * its descriptor and maps it; the descriptor closes on return, which leaves the mapping in place.
 * A move empties its source, so that just one object unmaps the memory.
 */
#include "GcodeCore/MappedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stratavue {

namespace {
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};
} // namespace

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        // errno is copied before the descriptor's destructor runs, as close may change it.
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file is held as a null address, which release
    // skips.
    if (size == 0) {
        return MappedFile(nullptr, 0);
    }
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (address == MAP_FAILED) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    ::madvise(address, size, MADV_SEQUENTIAL);
    return MappedFile(address, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : address_(other.address_), size_(other.size_)
{
    other.address_ = nullptr;
    other.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        // The mapping held so far goes first, or overwriting the address would leak it.
        release();
        address_ = other.address_;
        size_ = other.size_;
        other.address_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release()
{
    if (address_ != nullptr) {
        ::munmap(address_, size_);
        address_ = nullptr;
        size_ = 0;
    }
}

} // namespace stratavue
