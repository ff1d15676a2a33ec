#pragma once

#include <chrono>

namespace stratavue {

// Print time: a duration in seconds held as a double.
using Seconds = std::chrono::duration<double>;

} // namespace stratavue
