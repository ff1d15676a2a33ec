/*
 * Puts an FFmpeg error code into words.
 */
#include "GcodeExport/FFmpegHandles.h"

extern "C" {
#include <libavutil/error.h>
}

#include <array>

namespace stratavue {

std::string ffmpegErrorText(int error, const std::string& fallback)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    // av_strerror writes a generic text even for unknown codes, so its result is checked too.
    if (av_strerror(error, text.data(), text.size()) < 0 || text[0] == '\0')
        return fallback;
    return text.data();
}

} // namespace stratavue
