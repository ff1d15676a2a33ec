#pragma once

#include <exception>

namespace stratavue {

// Thrown by long work that noticed its std::stop_token was asked to stop.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace stratavue
