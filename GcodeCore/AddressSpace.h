#pragma once

#include <tbb/global_control.h>

#include <cstdint>
#include <optional>

namespace stratavue {

// The soft limit on this process's address space (a shell's `ulimit -v`); none when there is none.
std::optional<std::uint64_t> addressSpaceLimit();

// While it lives, oneTBB's parallel loops run on the calling thread alone: no worker thread then
// reserves a stack and an allocator arena within an address-space limit, and none fails to start
// under it. For the programs that draw one picture and end; hold it until the process ends, as the
// scheduler would start the workers it held back once it is dropped.
class OneThreadOnly {
public:
    OneThreadOnly() = default;
    OneThreadOnly(const OneThreadOnly&) = delete;
    OneThreadOnly& operator=(const OneThreadOnly&) = delete;

private:
    tbb::global_control control_{tbb::global_control::max_allowed_parallelism, 1};
};

} // namespace stratavue
