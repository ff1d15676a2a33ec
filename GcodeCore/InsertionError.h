#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace stratavue {

// Why a pause or filament change cannot be written into a G-code file. Equality compares
// the code and the payload.
class InsertionError : public std::runtime_error {
public:
    enum class Code : std::uint8_t {
        layerOutOfRange,  // value: the layer index
        duplicateLayer,   // value: the layer index
        noSourceLine,     // value: the layer index
        lineBeyondFile,   // value: the source line number
        beforeFirstLayer, // no value
    };

    static InsertionError layerOutOfRange(std::int64_t layer) { return {Code::layerOutOfRange, layer}; }
    static InsertionError duplicateLayer(std::int64_t layer) { return {Code::duplicateLayer, layer}; }
    static InsertionError noSourceLine(std::int64_t layer) { return {Code::noSourceLine, layer}; }
    static InsertionError lineBeyondFile(std::int64_t line) { return {Code::lineBeyondFile, line}; }
    static InsertionError beforeFirstLayer() { return {Code::beforeFirstLayer, 0}; }

    Code code() const { return code_; }
    // The case name ("lineBeyondFile").
    std::string_view codeName() const;
    // The layer index, or the line number for lineBeyondFile; 0 for beforeFirstLayer.
    std::int64_t value() const { return value_; }

    bool operator==(const InsertionError& other) const { return code_ == other.code_ && value_ == other.value_; }

private:
    InsertionError(Code code, std::int64_t value);

    Code code_;
    std::int64_t value_;
};

std::string_view toString(InsertionError::Code code);

} // namespace stratavue
