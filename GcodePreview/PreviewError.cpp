/*
 * Pairs each refusal's code with a message giving the limit that was passed, and turns a code back
 * into its enumerator's spelling for codeName.
 */
#include "GcodePreview/PreviewError.h"

namespace stratavue {

PreviewError PreviewError::fileTooLarge(std::int64_t size, std::int64_t limit)
{
    return {Code::fileTooLarge,
            "too large for a preview (" + std::to_string(size) + " bytes, at most " + std::to_string(limit) + ")"};
}

PreviewError PreviewError::tooManyMoves(std::int64_t limit)
{
    return {Code::tooManyMoves, "more than " + std::to_string(limit) + " moves, too many for a preview"};
}

PreviewError PreviewError::tooManyLayers(std::int64_t limit)
{
    return {Code::tooManyLayers, "more than " + std::to_string(limit) + " layers, too many for a preview"};
}

std::string_view PreviewError::codeName() const
{
    switch (code_) {
    case Code::fileTooLarge:
        return "fileTooLarge";
    case Code::tooManyMoves:
        return "tooManyMoves";
    case Code::tooManyLayers:
        return "tooManyLayers";
    }
    // Only a code_ outside the enumerators gets here; a new enumerator needs its own case above,
    // or it would be reported as fileTooLarge.
    return "fileTooLarge";
}

} // namespace stratavue
