#pragma once

#include <QString>

#include <optional>

namespace stratavue {

// What the application declares about itself: names, version and identifier. Absent
// fields stand for keys the build did not set.
struct BundleInfo {
    std::optional<QString> identifier;
    std::optional<QString> displayName;
    std::optional<QString> name;
    std::optional<QString> shortVersion;
    std::optional<QString> buildNumber;

    bool operator==(const BundleInfo&) const = default;

    // The running application's declarations, fixed at build time.
    static BundleInfo main();

    // The display name, else the name, else "App".
    QString resolvedDisplayName() const;
    // The marketing version, else an em dash.
    QString resolvedShortVersion() const;
    // The build number, else an em dash.
    QString resolvedBuildNumber() const;
};

} // namespace stratavue
