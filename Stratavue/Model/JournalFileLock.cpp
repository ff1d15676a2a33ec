#include "Stratavue/Model/JournalFileLock.h"

#include "Stratavue/Model/WholeFile.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(lockLog, "com.orvalent.stratavue.journal")

// Never through a link, never blocking on a FIFO someone put there.
constexpr int openFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

} // namespace

JournalFileLock::JournalFileLock(const QString& journalPath)
{
    std::error_code error;
    std::filesystem::create_directories(WholeFile::nativePath(QFileInfo(journalPath).absolutePath()), error);
    const std::string path = WholeFile::nativePath(journalPath + QStringLiteral(".lock")).string();
    if (!take(path)) {
        qCWarning(lockLog) << "cannot lock the journal: this instance will not write it:" << path.c_str()
                           << std::strerror(failure_ ? failure_->systemError() : 0);
    }
}

bool JournalFileLock::take(const std::string& path)
{
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | openFlags, 0600);
    // A lock left by an earlier run on a disk that has since become read-only is still a lock.
    if (descriptor_ < 0 && (errno == EROFS || errno == EACCES))
        descriptor_ = ::open(path.c_str(), O_RDONLY | openFlags);
    if (descriptor_ < 0) {
        failure_ = FileWriteError::fromSystemError(errno, path);
        return false;
    }
    // Only a file of its own is a lock: a pipe or a device there is shared with whatever else
    // opens it.
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        failure_ = FileWriteError(FileWriteError::Code::notRegularFile, 0, path);
    } else if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::held;
        return true;
    } else if (errno == EWOULDBLOCK) {
        state_ = State::heldElsewhere;
        qCWarning(lockLog) << "the journal is held by another instance: this one will not write it";
    } else {
        failure_ = FileWriteError::fromSystemError(errno, path);
    }
    ::close(descriptor_);
    descriptor_ = -1;
    return state_ == State::heldElsewhere;
}

JournalFileLock::~JournalFileLock()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

} // namespace stratavue
