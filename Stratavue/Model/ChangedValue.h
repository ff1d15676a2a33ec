#pragma once

#include <utility>

namespace stratavue {

// Stores `value` in `field` and reports whether it changed, so that a view model notifies only
// on a real change.
template <typename T>
bool assignIfChanged(T& field, T value)
{
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

} // namespace stratavue
