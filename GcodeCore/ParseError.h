#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stratavue {

// Why reading a file failed. Thrown by every reader; equality compares code and payload.
class ParseError : public std::runtime_error {
public:
    enum class Code : std::uint8_t {
        corruptArchive, // reason: a short code word
        malformedSTL,   // reason: a short code word
        unreadable,     // path: the file's last path component
        emptyFile,
        notTextGcode,
        compressedBambuArchive,
        noPrintableMoves,
        archiveLimit, // reason: the reading limit an archive or its model reached (a short code word)
        malformed3MF, // reason: a short code word
        binaryGcode,  // reason: the format, "bgcode" (PrusaSlicer) or "gx" (FlashPrint)
    };

    static ParseError corruptArchive(std::string reason) { return {Code::corruptArchive, std::move(reason)}; }
    static ParseError malformedSTL(std::string reason) { return {Code::malformedSTL, std::move(reason)}; }
    static ParseError unreadable(std::string path) { return {Code::unreadable, std::move(path)}; }
    static ParseError emptyFile() { return {Code::emptyFile, {}}; }
    static ParseError notTextGcode() { return {Code::notTextGcode, {}}; }
    static ParseError compressedBambuArchive() { return {Code::compressedBambuArchive, {}}; }
    static ParseError noPrintableMoves() { return {Code::noPrintableMoves, {}}; }
    // A sound archive or model that holds more than this reader takes: not damage.
    static ParseError archiveLimit(std::string reason) { return {Code::archiveLimit, std::move(reason)}; }
    static ParseError malformed3MF(std::string reason) { return {Code::malformed3MF, std::move(reason)}; }
    // G-code a slicer packed in a binary container of its own, which the user can export as text.
    static ParseError binaryGcode(std::string format) { return {Code::binaryGcode, std::move(format)}; }

    Code code() const { return code_; }
    // The case name ("corruptArchive"); also the key of the error's text.
    std::string_view codeName() const;
    // The reason word (corruptArchive, malformedSTL, archiveLimit, malformed3MF, binaryGcode) or the path (unreadable);
    // else empty.
    const std::string& detail() const { return detail_; }
    const std::string& reason() const { return detail_; }
    const std::string& path() const { return detail_; }

    bool operator==(const ParseError& other) const { return code_ == other.code_ && detail_ == other.detail_; }

private:
    ParseError(Code code, std::string detail);

    Code code_;
    std::string detail_;
};

std::string_view toString(ParseError::Code code);

} // namespace stratavue
