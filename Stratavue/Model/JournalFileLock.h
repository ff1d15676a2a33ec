#pragma once

#include "GcodeCore/FileWriteError.h"

#include <QString>

#include <optional>

namespace stratavue {

// The claim of one process on a journal file: an exclusive lock on "<journal>.lock" beside it,
// which the system gives up when the process ends, however it ends, so that no lock is ever
// left stale. Two instances that both run (when the single-instance lock has nowhere safe to
// live, or their runtime folders differ) never both write the journal: only the holder of the
// lock writes, and a lock that cannot be taken at all (a folder or a pipe at its place, a folder
// that may not be written) is no licence to write either. GUI thread.
class JournalFileLock {
public:
    enum class State {
        held,          // this holder alone writes the journal
        heldElsewhere, // another instance holds it: this one must not write
        unavailable,   // no lock can be had here: this one must not write, as no other could tell
    };

    explicit JournalFileLock(const QString& journalPath);
    JournalFileLock(const JournalFileLock&) = delete;
    JournalFileLock& operator=(const JournalFileLock&) = delete;
    ~JournalFileLock();

    State state() const { return state_; }
    // Why the lock could not be had, when it is unavailable.
    const std::optional<FileWriteError>& failure() const { return failure_; }

private:
    bool take(const std::string& path);

    int descriptor_ = -1;
    State state_ = State::unavailable;
    std::optional<FileWriteError> failure_;
};

} // namespace stratavue
