#include "GcodePreview/QtMessageRouting.h"

#include <QLoggingCategory>
#include <QMessageLogContext>
#include <QString>

#include <cstring>
#include <mutex>

namespace stratavue {

namespace {

// Below critical, nothing shows unless the rules say so.
Q_LOGGING_CATEGORY(libraryLog, "com.orvalent.stratavue.qt", QtCriticalMsg)

QtMessageHandler forward = nullptr;

bool isApplications(const char* category)
{
    static constexpr char prefix[] = "com.orvalent.stratavue";
    return category != nullptr && std::strncmp(category, prefix, sizeof prefix - 1) == 0;
}

bool isDefault(const char* category) { return category == nullptr || std::strcmp(category, "default") == 0; }

void route(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A debug message of a named category reaches here only when a rule turned it on.
    const bool askedFor = type == QtDebugMsg && !isDefault(context.category);
    if (type == QtCriticalMsg || type == QtFatalMsg || askedFor || isApplications(context.category)) {
        forward(type, context, message);
        return;
    }
    if (!libraryLog().isEnabled(type))
        return;
    const QMessageLogContext routed(context.file, context.line, context.function, libraryLog().categoryName());
    forward(type, routed, message);
}

} // namespace

void routeLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] { forward = qInstallMessageHandler(route); });
}

} // namespace stratavue
