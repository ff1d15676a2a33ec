#pragma once

// The scheduling calls that depend on the operating system live here, so a port has one file to change.
namespace stratavue {

// Puts the calling thread below the threads that answer the user (the GUI thread, and the OpenGL
// driver's threads that draw for it), for the rest of the thread's life: on a busy machine, work
// nobody waits on this instant then yields the cores to the window instead of sharing them evenly.
// Once lowered, a thread cannot be raised again without privileges. Any thread; does nothing
// where the system has no per-thread priority.
void lowerCurrentThreadPriority();

// Whether the calling thread was lowered by lowerCurrentThreadPriority(): work it spreads over threads
// of its own lowers them too. Never a pool shared with the interface's work (TBB's workers): a thread
// lowered there stays lowered for whatever it runs next, since an unprivileged process cannot raise it
// back.
bool currentThreadPriorityLowered();

} // namespace stratavue
