#pragma once

#include "GcodeLive/LivePrinterClient.h"

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <stop_token>

namespace stratavue {

// Readable values in the tests' failure messages.
void PrintTo(const LiveStatus& status, std::ostream* out);
void PrintTo(const LiveError& error, std::ostream* out);
void PrintTo(const LiveTransportError& error, std::ostream* out);

namespace test {

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the event loop for that long.
void settle(std::chrono::milliseconds duration);

// Asks the client once and waits for its answer; none when none came within the time.
std::optional<LiveResult> askStatus(const LivePrinterClient& client,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace test
} // namespace stratavue
