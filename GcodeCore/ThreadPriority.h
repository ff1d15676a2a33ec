#pragma once

// The scheduling calls that depend on the operating system live here, so a port has one file to change.
namespace stratavue {

// Puts the calling thread below the threads that answer the user (the GUI thread, and the OpenGL
// driver's threads that draw for it), for the rest of the thread's life: on a busy machine, work
// nobody waits on this instant then yields the cores to the window instead of sharing them evenly.
// Once lowered, a thread cannot be raised again without privileges. Any thread; does nothing
// where the system has no per-thread priority.
void lowerCurrentThreadPriority();

// Whether the calling thread was lowered by lowerCurrentThreadPriority(). TBB's worker threads,
// shared by every parallel loop of the process, take the priority of the work they help where a loop
// asks for it: the analysis's chunks, run from a lowered thread, each lower the thread that takes
// them (cheap once lowered); a command-line run, never lowered, keeps its whole priority.
bool currentThreadPriorityLowered();

} // namespace stratavue
