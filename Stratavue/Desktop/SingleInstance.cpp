#include "Stratavue/Desktop/SingleInstance.h"

#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/socket.h>
#endif

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(instanceLog, "com.orvalent.stratavue.instance")

constexpr char receipt = '\x06';
// How long a lock may stay unreadable while the launch that made it fills it in.
constexpr qint64 unreadableLockGraceMs = 1000;

QString lockPath(const QString& directory) { return QDir(directory).filePath(QStringLiteral("stratavue.lock")); }

// A peer of another user is refused even if it could reach the socket.
bool peerIsSameUser(const QLocalSocket& socket)
{
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

// Moves what stands at `path` to the first free "<path>.aside", "<path>.aside.1"… beside it, whole
// and without replacing anything; returns whether the name is free now.
bool moveAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int number = 0; number < 1000; ++number) {
        const QString aside =
            path + QStringLiteral(".aside") + (number == 0 ? QString() : QLatin1Char('.') + QString::number(number));
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(aside).constData(), RENAME_NOREPLACE) ==
            0) {
            qCWarning(instanceLog) << "moved what stood at" << path << "to" << aside;
            return true;
        }
        if (errno == ENOENT)
            return true; // another launch moved it first
        if (errno != EEXIST) {
            qCWarning(instanceLog) << "cannot move aside" << path << std::strerror(errno);
            return false;
        }
    }
    return false;
}

// Something at the lock's or the socket's name that is not what a launch makes there (a folder,
// a FIFO, a link: made by hand or by another program) would keep every launch out, and QLockFile
// would wait forever reading a FIFO. An empty folder goes; anything else is moved aside whole, as
// the folder is the user's and what it holds may be theirs.
void clearName(const QString& path, mode_t expectedType)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0 || (status.st_mode & S_IFMT) == expectedType)
        return;
    if (S_ISDIR(status.st_mode) && ::rmdir(native.constData()) == 0)
        return;
    moveAside(path);
}

} // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent) : QObject(parent), directory_(std::move(directory))
{
    if (directory_.isEmpty())
        return;
    lock_ = std::make_unique<QLockFile>(lockPath(directory_));
    // The lock is held for the life of the process; age alone never makes it stale.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isPrivateFolder(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

QString SingleInstance::defaultDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    // The shared temporary directory: anyone may have made this predictable name first, as a
    // folder or a link of theirs, so it is used only when it is this user's folder alone.
    const QString own = QDir::temp().filePath(QStringLiteral("stratavue-%1").arg(QString::number(geteuid())));
    const QByteArray native = QFile::encodeName(own);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(instanceLog) << "no private folder for the instance lock:" << own << std::strerror(errno);
        return {};
    }
    struct stat status {};
    const bool ours = ::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
                      status.st_uid == geteuid() && (status.st_mode & 022) == 0;
    // A folder of ours that others could read is closed; one they could write to may hold
    // their files, and is refused.
    if (ours && (status.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
    if (!ours || !isPrivateFolder(own)) {
        qCWarning(instanceLog) << "refusing" << own << "for the instance lock: not a private folder of this user";
        return {};
    }
    return own;
}

QString SingleInstance::socketPath() const { return QDir(directory_).filePath(QStringLiteral("stratavue.socket")); }

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

SingleInstance::Role SingleInstance::claimOrForward(const InstanceRequest& request, int timeoutMs)
{
    // Nowhere to keep a lock that others cannot touch: this launch runs on its own.
    if (!lock_)
        return Role::primary;
    clearName(lockPath(directory_), S_IFREG);
    if (lock_->tryLock(0)) {
        listen();
        return Role::primary;
    }
    // The holder may still be starting: retry until its socket answers.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (forward(socketPath(), request, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
            return Role::forwarded;
        // Nobody answers on the socket: a lock left by a process that is gone is taken over.
        if (takeOverStaleLock()) {
            listen();
            return Role::primary;
        }
        QThread::msleep(100);
    }
    return Role::unreachable;
}

void SingleInstance::listen()
{
    // Whatever socket is left belongs to a process that no longer holds the lock; anything else at
    // its name (left by hand or by another program) would keep every later launch out too.
    clearName(socketPath(), S_IFSOCK);
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (!server_->listen(socketPath()))
        qCWarning(instanceLog) << "cannot listen for later launches:" << server_->errorString();
}

bool SingleInstance::takeOverStaleLock()
{
    // A lock whose process is gone is stale to the lock itself: trying again removes it.
    if (lock_->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock_->getLockInfo(&pid, &host, &application))
        return false; // a live process of this name holds it
    // A lock that cannot be read (empty after a crash or a full disk, or not a file at all) names
    // no process. A launch fills its lock at once: one only just made is left to its maker.
    const QFileInfo lock(lockPath(directory_));
    const qint64 age = std::abs(lock.lastModified().msecsTo(QDateTime::currentDateTime()));
    if (lock.exists() && age < unreadableLockGraceMs)
        return false;
    const QByteArray path = QFile::encodeName(lock.filePath());
    if (::unlink(path.constData()) != 0 && errno != ENOENT && ::rmdir(path.constData()) != 0) {
        qCWarning(instanceLog) << "cannot remove the unreadable lock" << lock.filePath() << std::strerror(errno);
        return false;
    }
    qCInfo(instanceLog) << "took over an unreadable lock that no running instance answers for";
    return lock_->tryLock(0);
}

bool SingleInstance::forward(const QString& socketPath, const InstanceRequest& request, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    const QByteArray payload = request.encoded();
    QByteArray frame;
    {
        QDataStream out(&frame, QIODevice::WriteOnly);
        out << quint32(payload.size());
    }
    frame += payload;
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == receipt;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            qCWarning(instanceLog) << "refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < 4)
        return;
    QDataStream sizeStream(socket->peek(4));
    quint32 size = 0;
    sizeStream >> size;
    if (size > quint32(InstanceRequest::maximumSize)) {
        qCWarning(instanceLog) << "refused an oversized request";
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + size))
        return;
    socket->read(4);
    const auto request = InstanceRequest::decode(socket->read(size));
    if (!request) {
        qCWarning(instanceLog) << "refused a malformed request";
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->putChar(receipt);
    socket->flush();
    emit requestReceived(*request);
}

} // namespace stratavue
