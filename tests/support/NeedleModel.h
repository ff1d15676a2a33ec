#pragma once

#include <QByteArray>

#include <cstdint>

namespace stratavue::test {

// A binary STL of `facets` sliver facets side by side, `height` mm tall: each cut once in every
// 0.2 mm slab, so that a file of a few bytes makes a hundred thousand layers.
inline QByteArray needles(int facets, float height)
{
    QByteArray bytes(80, ' ');
    const auto append = [&](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    append(std::uint32_t(facets));
    for (int i = 0; i < facets; ++i) {
        const float x = 10.0f + 0.1f * float(i);
        const float values[12] = {0, 0, 0, x, 10, 0, x + 0.05f, 10, 0, x, 10, height};
        append(values);
        append(std::uint16_t(0));
    }
    return bytes;
}

} // namespace stratavue::test
