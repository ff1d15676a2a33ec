#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stratavue {

// Why a file was refused before it was read for a preview. Readers' own failures stay ParseError.
class PreviewError : public std::runtime_error {
public:
    enum class Code : std::uint8_t {
        fileTooLarge,  // larger than a preview reads (size and limit are in the message)
        tooManyMoves,  // more moves than a preview reads: its figures would be a part's
        tooManyLayers, // more layers than a preview reads
    };

    static PreviewError fileTooLarge(std::int64_t size, std::int64_t limit);
    static PreviewError tooManyMoves(std::int64_t limit);
    static PreviewError tooManyLayers(std::int64_t limit);

    Code code() const { return code_; }
    // The case name ("fileTooLarge").
    std::string_view codeName() const;

    bool operator==(const PreviewError& other) const { return code_ == other.code_; }

private:
    PreviewError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}

    Code code_;
};

} // namespace stratavue
