/*
 * Points descriptor 2 at /dev/null for the object's lifetime while a stream over a duplicate keeps
 * the old target reachable; if a step fails, both members keep their defaults and the destructor
 * does nothing.
 */
#include "GcodeCore/StandardErrorSilence.h"

#include <fcntl.h>
#include <unistd.h>

namespace stratavue {

StandardErrorSilence::StandardErrorSilence()
{
    std::fflush(stderr);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0)
        return;
    // Numbered 3 or higher, so the duplicate cannot land on a standard descriptor that happens to
    // be closed.
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::FILE* original = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
    if (original != nullptr && ::dup2(nothing, STDERR_FILENO) >= 0) {
        saved_ = saved;
        original_ = original;
    } else if (original != nullptr) {
        std::fclose(original);
    } else if (saved >= 0) {
        ::close(saved);
    }
    ::close(nothing);
}

StandardErrorSilence::~StandardErrorSilence()
{
    if (original_ == nullptr)
        return;
    // Flushed before descriptor 2 is restored, or text still buffered here would reach the real
    // standard error.
    std::fflush(stderr);
    std::fflush(original_);
    ::dup2(saved_, STDERR_FILENO);
    std::fclose(original_);
}

} // namespace stratavue
