#pragma once

#include <cstddef>
#include <functional>

namespace stratavue {

// Mixes the hash of a value into a running seed.
template <typename T>
void hashCombine(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// A floating-point value for hashing: +0 and −0 compare equal, so they must hash alike.
inline double hashableNumber(double value) { return value == 0.0 ? 0.0 : value; }
inline float hashableNumber(float value) { return value == 0.0f ? 0.0f : value; }

} // namespace stratavue
