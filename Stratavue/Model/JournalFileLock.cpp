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
#include <unistd.h>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(lockLog, "com.orvalent.stratavue.journal")

} // namespace

JournalFileLock::JournalFileLock(const QString& journalPath)
{
    std::error_code error;
    std::filesystem::create_directories(WholeFile::nativePath(QFileInfo(journalPath).absolutePath()), error);
    const std::string path = WholeFile::nativePath(journalPath + QStringLiteral(".lock")).string();
    // Never through a link, never blocking on a FIFO someone put there.
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor_ < 0) {
        qCWarning(lockLog) << "no lock beside the journal:" << path.c_str() << std::strerror(errno);
        return;
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::held;
        return;
    }
    const int cause = errno;
    if (cause == EWOULDBLOCK) {
        state_ = State::heldElsewhere;
        qCWarning(lockLog) << "the journal is held by another instance: this one will not write it";
    } else {
        qCWarning(lockLog) << "cannot lock the journal:" << std::strerror(cause);
    }
    ::close(descriptor_);
    descriptor_ = -1;
}

JournalFileLock::~JournalFileLock()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

} // namespace stratavue
