#pragma once

#include <QString>

namespace stratavue {

// The claim of one process on a journal file: an exclusive lock on "<journal>.lock" beside it,
// which the system gives up when the process ends, however it ends, so that no lock is ever
// left stale. Two instances that both run (when the single-instance lock has nowhere safe to
// live, or their runtime folders differ) never both write the journal. GUI thread.
class JournalFileLock {
public:
    enum class State {
        held,          // this holder alone writes the journal
        heldElsewhere, // another instance holds it: this one must not write
        unavailable,   // no lock can be had here (a read-only folder…): a write fails or not on its own
    };

    explicit JournalFileLock(const QString& journalPath);
    JournalFileLock(const JournalFileLock&) = delete;
    JournalFileLock& operator=(const JournalFileLock&) = delete;
    ~JournalFileLock();

    State state() const { return state_; }

private:
    int descriptor_ = -1;
    State state_ = State::unavailable;
};

} // namespace stratavue
