#pragma once

namespace stratavue {

// Sends FFmpeg's own log (encoder settings, filter notes such as palettegen's duplicated colours)
// through the logging category "com.orvalent.stratavue.ffmpeg" instead of the standard error.
// The category is silent unless QT_LOGGING_RULES turns it on
// ("com.orvalent.stratavue.ffmpeg.debug=true" for everything). Failures are not lost: every
// FFmpeg call's result is checked and reported as an ExportError. Takes effect once per process;
// any thread may call it.
void routeFFmpegLog();

} // namespace stratavue
