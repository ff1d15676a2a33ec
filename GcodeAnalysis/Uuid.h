#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace stratavue {

// A random (version 4) universally unique identifier.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    bool operator==(const Uuid&) const = default;

    // A fresh random identifier; safe to call from any thread.
    static Uuid random();
    // Lower-case canonical form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
    std::string toString() const;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::Uuid> {
    std::size_t operator()(const stratavue::Uuid& uuid) const noexcept
    {
        std::size_t h = 1469598103934665603ull;
        for (const auto byte : uuid.bytes) {
            h = (h ^ byte) * 1099511628211ull;
        }
        return h;
    }
};
