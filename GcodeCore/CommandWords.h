#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace stratavue {

// The word values of one G-code command line: one optional number per letter that
// a motion command reads. Reset for every line.
class CommandWords {
public:
    enum class Slot : std::uint8_t { e, f, i, j, p, r, s, x, y, z };
    static constexpr std::size_t slotCount = 10;

    // Stores a word by its upper-case letter; a repeated letter overwrites, letters without a slot are ignored.
    void set(char letter, double value)
    {
        const int slot = slotOf(letter);
        if (slot >= 0) {
            values_[std::size_t(slot)] = value;
            present_ = std::uint16_t(present_ | (1u << unsigned(slot)));
        }
    }
    void set(Slot slot, double value)
    {
        values_[std::size_t(slot)] = value;
        present_ = std::uint16_t(present_ | (1u << unsigned(slot)));
    }
    void clear() { present_ = 0; }

    bool has(Slot slot) const { return (present_ >> unsigned(slot)) & 1u; }
    bool empty() const { return present_ == 0; }
    // The stored value; meaningful only when has(slot).
    double operator[](Slot slot) const { return values_[std::size_t(slot)]; }
    std::optional<double> get(Slot slot) const
    {
        return has(slot) ? std::optional<double>(values_[std::size_t(slot)]) : std::nullopt;
    }
    double valueOr(Slot slot, double fallback) const { return has(slot) ? values_[std::size_t(slot)] : fallback; }

    // Converts the lengths (X, Y, Z, E, F, I, J, R) by a unit factor; P and S are times and stay.
    void scale(double unitFactor)
    {
        for (const Slot slot : {Slot::x, Slot::y, Slot::z, Slot::e, Slot::f, Slot::i, Slot::j, Slot::r}) {
            values_[std::size_t(slot)] *= unitFactor;
        }
    }

    // The slot of an upper-case letter, or −1 for a letter that has none.
    static constexpr int slotOf(char letter) { return slotTable[static_cast<unsigned char>(letter)]; }

private:
    // One lookup per word instead of a chain of comparisons.
    static constexpr std::array<std::int8_t, 256> slotTable = [] {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        const char letters[slotCount + 1] = "EFIJPRSXYZ"; // in Slot order
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            table[static_cast<unsigned char>(letters[slot])] = std::int8_t(slot);
        }
        return table;
    }();

    std::array<double, slotCount> values_{};
    std::uint16_t present_ = 0;
};

} // namespace stratavue
