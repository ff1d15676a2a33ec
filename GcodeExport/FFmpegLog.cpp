#include "GcodeExport/FFmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QLoggingCategory>
#include <QString>

#include <array>
#include <cstdarg>
#include <mutex>

namespace stratavue {

namespace {

// Below critical, nothing shows unless the rules say so.
Q_LOGGING_CATEGORY(ffmpegLog, "com.orvalent.stratavue.ffmpeg", QtCriticalMsg)

QtMsgType messageType(int level)
{
    if (level <= AV_LOG_WARNING)
        return QtWarningMsg;
    if (level <= AV_LOG_INFO)
        return QtInfoMsg;
    return QtDebugMsg;
}

void logLine(void* object, int level, const char* format, va_list arguments)
{
    const QtMsgType type = messageType(level);
    if (!ffmpegLog().isEnabled(type))
        return;
    // A line may come in several calls; the prefix ("[Parsed_palettegen_0 @ …]") opens each line.
    thread_local int printPrefix = 1;
    std::array<char, 1024> line{};
    av_log_format_line2(object, level, format, arguments, line.data(), int(line.size()), &printPrefix);
    const QString text = QString::fromUtf8(line.data()).trimmed();
    if (text.isEmpty())
        return;
    switch (type) {
    case QtWarningMsg:
        qCWarning(ffmpegLog).noquote() << text;
        break;
    case QtInfoMsg:
        qCInfo(ffmpegLog).noquote() << text;
        break;
    default:
        qCDebug(ffmpegLog).noquote() << text;
        break;
    }
}

} // namespace

void routeFFmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // FFmpeg does no work for a level that is off: only what the category shows is asked for.
        const QLoggingCategory& category = ffmpegLog();
        av_log_set_level(category.isDebugEnabled()  ? AV_LOG_DEBUG
                         : category.isInfoEnabled() ? AV_LOG_INFO
                                                    : AV_LOG_WARNING);
        av_log_set_callback(logLine);
    });
}

} // namespace stratavue
