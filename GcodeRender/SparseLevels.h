#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stratavue {

// The level of detail of pictures whose layers are finer than a pixel, shared by the pictures drawn on
// screen and those drawn for files: a picture that leaves out the levels below b draws, of every 2^b rows
// of the layer pitch, one layer as a band as tall as the rows it stands for.
namespace SparseLevels {

// The level of a layer no picture leaves out.
inline constexpr std::uint8_t alwaysDrawn = 255;
// No picture leaves out a level this high.
inline constexpr std::uint8_t kept = 16;

// What decides a layer's level.
struct LayerTraits {
    bool drawable = false;        // it has something to draw
    bool supportOnly = false;     // every extrusion it lays is support
    float infillExtrusion = 0.0f; // mm of filament laid as infill
    std::uint64_t row = 0;        // on the grid of the layer pitch, counted from the plate (row())
};

// The row of a layer at `z` mm on a grid of `pitch` mm, counted from the plate; its index without a pitch.
std::uint64_t row(double z, std::size_t index, double pitch);

// One level per layer, `shownTop` being the index of the top layer shown (the one being printed).
// Layers with nothing to draw get alwaysDrawn: they have nothing to leave out.
std::vector<std::uint8_t> of(std::span<const LayerTraits> layers, std::int64_t shownTop);

// Whether a picture that leaves out `levelsLeftOut` levels draws a layer of `level`.
constexpr bool drawn(std::uint8_t level, int levelsLeftOut) { return level >= levelsLeftOut; }

} // namespace SparseLevels

} // namespace stratavue
