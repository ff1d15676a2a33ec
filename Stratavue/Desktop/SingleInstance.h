#pragma once

#include "Stratavue/Desktop/InstanceRequest.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace stratavue {

// Keeps one running instance per user: the first launch claims a lock and listens on a
// local socket in a folder private to the user; later launches hand their request over
// and exit. GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, forwarded, unreachable };

    // directory: where the lock and the socket live (the user's runtime folder by default); none:
    // nowhere safe, and every launch is the primary one.
    explicit SingleInstance(QString directory = defaultDirectory(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary instance, or forwards the request to the one already running.
    // Blocks for at most timeoutMs while forwarding. A lock that names no live process, or that
    // cannot be read, is stale when no instance answers on the socket: this launch takes over.
    // Something at the lock's name that is not a file (a folder, a FIFO) is moved aside first.
    Role claimOrForward(const InstanceRequest& request, int timeoutMs = 5000);

    QString socketPath() const;
    bool isListening() const;

    // The user's runtime folder when it is theirs alone; else "stratavue-<uid>" in the temporary
    // directory, created owner-only and used only when it is a folder of this user's that no one
    // else can write to (never a link); else none.
    static QString defaultDirectory();
    // Whether `path` is a folder (not a link) owned by this user with no access for others.
    static bool isPrivateFolder(const QString& path);

    // Sends a request to the instance listening at socketPath and waits for its receipt.
    // Usable from any thread; returns whether the running instance took the request.
    static bool forward(const QString& socketPath, const InstanceRequest& request, int timeoutMs);

signals:
    // A later launch's request, already checked; emitted on the GUI thread.
    void requestReceived(const stratavue::InstanceRequest& request);

private:
    void listen();
    bool takeOverStaleLock();
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString directory_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace stratavue
