#include "StratavueQuickLook/PngFileWriter.h"

#include <QBuffer>
#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace stratavue {

namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Removes the temporary file unless it was renamed into place.
struct TemporaryFile {
    std::string path;
    int descriptor = -1;
    bool renamed = false;
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        if (!renamed && !path.empty()) {
            ::unlink(path.c_str());
        }
    }
};

std::optional<QString> writeAll(int descriptor, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    auto left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(descriptor, at, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemReason(errno);
        }
        at += written;
        left -= std::size_t(written);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> writePngFile(const QImage& picture, const std::filesystem::path& destination)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        return QStringLiteral("the PNG encoder failed");
    }
    // From here on the processor-time limit waits: its handler ends the program at once, and a
    // temporary file must not outlive it.
    sigset_t processorTime;
    sigemptyset(&processorTime);
    sigaddset(&processorTime, SIGXCPU);
    ::sigprocmask(SIG_BLOCK, &processorTime, nullptr);

    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    TemporaryFile temporary;
    temporary.path = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
    temporary.descriptor = ::mkostemp(temporary.path.data(), O_CLOEXEC);
    if (temporary.descriptor < 0) {
        const int error = errno;
        temporary.path.clear();
        return systemReason(error);
    }
    // mkstemp makes the file private; a thumbnail is as readable as any new file of its owner.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temporary.descriptor, 0666 & ~mask);
    if (auto error = writeAll(temporary.descriptor, encoded)) {
        return error;
    }
    if (::fsync(temporary.descriptor) != 0) {
        return systemReason(errno);
    }
    const int descriptor = temporary.descriptor;
    temporary.descriptor = -1;
    if (::close(descriptor) != 0) {
        return systemReason(errno);
    }
    if (::rename(temporary.path.c_str(), destination.c_str()) != 0) {
        return systemReason(errno);
    }
    temporary.renamed = true;
    return std::nullopt;
}

} // namespace stratavue
