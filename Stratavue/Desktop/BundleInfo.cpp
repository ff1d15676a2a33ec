/*
 * Holds the application's own names and version as build-time constants, and puts a fallback in
 * place of an absent field when one is read for display.
 */
#include "Stratavue/Desktop/BundleInfo.h"

#ifndef STRATAVUE_VERSION
// A value set by the build must be a quoted string, as QStringLiteral takes only a literal.
#define STRATAVUE_VERSION "0.0.0"
#endif
#ifndef STRATAVUE_BUILD_NUMBER
#define STRATAVUE_BUILD_NUMBER "1"
#endif

namespace stratavue {

namespace {

QString orDash(const std::optional<QString>& value) { return value ? *value : QStringLiteral("\u2014"); }

} // namespace

BundleInfo BundleInfo::main()
{
    BundleInfo info;
    info.identifier = QStringLiteral("com.orvalent.stratavue");
    info.displayName = QStringLiteral("Stratavue");
    info.name = QStringLiteral("Stratavue");
    info.shortVersion = QStringLiteral(STRATAVUE_VERSION);
    info.buildNumber = QStringLiteral(STRATAVUE_BUILD_NUMBER);
    return info;
}

QString BundleInfo::resolvedDisplayName() const
{
    // Only an absent field falls through; an empty string counts as set.
    if (displayName)
        return *displayName;
    if (name)
        return *name;
    return QStringLiteral("App");
}

QString BundleInfo::resolvedShortVersion() const { return orDash(shortVersion); }

QString BundleInfo::resolvedBuildNumber() const { return orDash(buildNumber); }

} // namespace stratavue
