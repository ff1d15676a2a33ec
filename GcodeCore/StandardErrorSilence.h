#pragma once

#include <cstdio>

namespace stratavue {

// Sends what is written to the standard error (file descriptor 2) to /dev/null while it lives, and
// gives the descriptor back when it ends: libraries that write their own English notes there (an
// OpenGL driver, its compiler, the window system's client library) stay off the user's terminal,
// while the program writes its own lines to original(). One thread; not nested.
class StandardErrorSilence {
public:
    StandardErrorSilence();
    StandardErrorSilence(const StandardErrorSilence&) = delete;
    StandardErrorSilence& operator=(const StandardErrorSilence&) = delete;
    ~StandardErrorSilence();

    // The standard error as it was: the program's own lines go there.
    std::FILE* original() const { return original_ != nullptr ? original_ : stderr; }

private:
    int saved_ = -1;
    std::FILE* original_ = nullptr;
};

} // namespace stratavue
