#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace stratavue {

// What a later launch asks of the running instance: files to open, or the open panel.
struct InstanceRequest {
    QStringList files; // absolute paths
    bool showOpenPanel = false;

    bool operator==(const InstanceRequest&) const = default;

    // The request's wire form: a versioned QDataStream record.
    QByteArray encoded() const;
    // Reads one wire record; nothing when it is malformed, too large, or names a relative path.
    static std::optional<InstanceRequest> decode(const QByteArray& bytes);

    // The largest wire record accepted.
    static constexpr qsizetype maximumSize = 1 << 20;
};

} // namespace stratavue
