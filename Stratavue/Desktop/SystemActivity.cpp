#include "Stratavue/Desktop/SystemActivity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

namespace stratavue {

// The granted lock is a file descriptor: the lock lasts as long as it stays open. Shared with the
// pending answer, so that an answer arriving after the activity ended is closed at once.
struct SystemActivity::Lock {
    QDBusUnixFileDescriptor descriptor;
    bool ended = false;
};

SystemActivity::SystemActivity(const QString& reason, QObject* parent)
    : QObject(parent), lock_(std::make_shared<Lock>())
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("idle:sleep") << QStringLiteral("Stratavue") << reason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [lock = lock_](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        call->deleteLater();
        if (reply.isError() || lock->ended)
            return; // an unreadable answer or one for an ended activity: its descriptor closes here
        lock->descriptor = reply.value();
    });
}

SystemActivity::~SystemActivity()
{
    lock_->ended = true;
    lock_->descriptor = QDBusUnixFileDescriptor();
}

} // namespace stratavue
