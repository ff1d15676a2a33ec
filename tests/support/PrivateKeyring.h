#pragma once

#include <QString>
#include <QUuid>

#include <sys/types.h>

namespace stratavue {
class PrinterKeyStore;
}

namespace stratavue::test {

// A gnome-keyring daemon of the test's own, on the session bus of a child run under
// dbus-run-session, so that the user's own keyring is never touched.

// Starts an unlocked keyring daemon on the current session bus; an empty text once it answers,
// else why it does not.
QString startKeyring();

// The item that secret-tool finds for the keychain library's service and account (a connection
// id), read by a client of its own; empty when there is none.
QString keyringItem(const QString& service, const QString& account);

// What the store says the item holds once every change of it has settled: a read waits for them,
// and is asked again while the store gives up on it.
QString settledKey(PrinterKeyStore& store, const QUuid& item);

// The keyring daemon stopped as a debugger would stop it: it takes calls and answers none until
// it is resumed, which it is at the latest when this goes.
class PausedKeyring {
public:
    PausedKeyring();
    PausedKeyring(const PausedKeyring&) = delete;
    PausedKeyring& operator=(const PausedKeyring&) = delete;
    ~PausedKeyring();

    // The daemon's process, found through the bus; 0 when it was not found.
    pid_t process() const { return process_; }
    // Both may be called from a message handler, as the client sends its call.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }

private:
    pid_t process_ = 0;
    bool paused_ = false;
};

// Pauses the keyring as the key store sends it a change (its "storing" or "removing" line in
// the log), once armed; counts the changes the keyring answered with an error. One at a time.
class PauseWhenKeySent {
public:
    explicit PauseWhenKeySent(PausedKeyring& keyring);
    PauseWhenKeySent(const PauseWhenKeySent&) = delete;
    PauseWhenKeySent& operator=(const PauseWhenKeySent&) = delete;
    ~PauseWhenKeySent();

    void arm();
    // How many changes the keyring has answered with an error so far.
    int failedChanges() const;
};

} // namespace stratavue::test
