/*
 * Asks the system for the soft RLIMIT_AS value, a failed query counting as no limit.
 */
#include "GcodeCore/AddressSpace.h"

#include <sys/resource.h>

namespace stratavue {

std::optional<std::uint64_t> addressSpaceLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

} // namespace stratavue
