#include "Stratavue/Model/PrintJobDocument.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/HugePages.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace stratavue {

namespace {

DocumentError::Code codeOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return DocumentError::Code::fileReadNoSuchFile;
    case EACCES:
    case EPERM:
        return DocumentError::Code::fileReadNoPermission;
    default:
        return DocumentError::Code::fileReadUnknown;
    }
}

// Closes the descriptor however reading ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads into the buffer until it is full or the file ends; returns the bytes read. A stop request
// ends it between steps of 16 MiB (Cancelled).
std::size_t readInto(int fd, std::byte* buffer, std::size_t capacity, const std::string& path, std::stop_token stop)
{
    constexpr std::size_t step = std::size_t(16) << 20;
    std::size_t size = 0;
    while (size < capacity) {
        if (stop.stop_requested())
            throw Cancelled();
        const ssize_t count = ::read(fd, buffer + size, std::min(step, capacity - size));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw DocumentError(codeOfErrno(errno), path);
        }
        if (count == 0)
            break;
        size += std::size_t(count);
    }
    return size;
}

// The whole file behind fd, read to its end even when it grew since it was measured.
SharedBytes readAll(int fd, std::size_t expectedSize, const std::string& path, std::stop_token stop)
{
    std::size_t capacity = std::max<std::size_t>(expectedSize, 1);
    std::shared_ptr<std::byte[]> buffer = std::make_shared_for_overwrite<std::byte[]>(capacity);
    // Hundreds of megabytes are normal: fault them in by huge pages, not by 4 KiB.
    adviseHugePages(buffer.get(), capacity);
    std::size_t size = readInto(fd, buffer.get(), capacity, path, stop);
    while (size == capacity) {
        std::byte probe[64 * 1024];
        const std::size_t extra = readInto(fd, probe, sizeof probe, path, stop);
        if (extra == 0)
            break;
        // A file written while it is read: take what comes, in larger steps.
        const std::size_t grown = std::max(capacity * 2, size + extra);
        auto larger = std::make_shared_for_overwrite<std::byte[]>(grown);
        std::copy(buffer.get(), buffer.get() + size, larger.get());
        std::copy(probe, probe + extra, larger.get() + size);
        buffer = std::move(larger);
        capacity = grown;
        size += extra;
        size += readInto(fd, buffer.get() + size, capacity - size, path, stop);
    }
    const std::byte* first = buffer.get();
    return SharedBytes(std::move(buffer), first, size);
}

} // namespace

namespace {

// Opens the regular file at path for reading, refusing anything else before and after opening it.
Descriptor openRegularFile(const QString& path, struct stat& status)
{
    const QByteArray encoded = QFile::encodeName(path);
    const std::string shownPath = path.toStdString();
    // Refuse anything but a regular file before opening it: opening a device may act on it.
    if (path.isEmpty() || ::stat(encoded.constData(), &status) != 0)
        throw DocumentError(path.isEmpty() ? DocumentError::Code::fileReadNoSuchFile : codeOfErrno(errno), shownPath);
    if (!S_ISREG(status.st_mode))
        throw DocumentError(DocumentError::Code::fileReadCorruptFile, shownPath);
    // Non-blocking, so that a FIFO swapped in since the check cannot hold the caller.
    Descriptor file(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        throw DocumentError(codeOfErrno(errno), shownPath);
    if (::fstat(file.get(), &status) != 0)
        throw DocumentError(codeOfErrno(errno), shownPath);
    if (!S_ISREG(status.st_mode))
        throw DocumentError(DocumentError::Code::fileReadCorruptFile, shownPath);
    return file;
}

PrintJobDocument named(const QString& path, SharedBytes data, bool isRead)
{
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        canonical = info.absoluteFilePath();
    return PrintJobDocument{canonical, QFileInfo(canonical).fileName(), std::move(data), isRead};
}

} // namespace

PrintJobDocument PrintJobDocument::read(const QString& path, std::stop_token stop)
{
    struct stat status {};
    const Descriptor file = openRegularFile(path, status);
    SharedBytes data = readAll(file.get(), std::size_t(status.st_size), path.toStdString(), stop);
    return named(path, std::move(data), true);
}

PrintJobDocument PrintJobDocument::open(const QString& path)
{
    struct stat status {};
    const Descriptor file = openRegularFile(path, status);
    return named(path, {}, false);
}

std::optional<QString> PrintJobDocument::canonicalPath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    return canonical;
}

std::filesystem::path PrintJobDocument::filePath() const
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QStringList PrintJobDocument::readableContentTypes()
{
    return {QStringLiteral("text/x.gcode"), QStringLiteral("model/stl"), QStringLiteral("model/3mf"),
            QStringLiteral("text/plain")};
}

QStringList PrintJobDocument::nameFilters()
{
    // Both cases: a file dialog may match names case-sensitively. What every open dialog lists: a
    // plain text file still opens from the file manager, but is not offered among print files.
    return {QStringLiteral("*.gcode *.gco *.g *.stl *.3mf *.GCODE *.GCO *.G *.STL *.3MF")};
}

} // namespace stratavue
