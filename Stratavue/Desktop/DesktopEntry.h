#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace stratavue {

// What a freedesktop `.desktop` entry says about starting its application: the keys of its
// [Desktop Entry] group that matter for launching it with a file.
struct DesktopEntry {
    QString name;
    QString exec;
    QString tryExec;
    bool hidden = false;
    QStringList mimeTypes; // what it opens, URL schemes as "x-scheme-handler/<scheme>"

    bool operator==(const DesktopEntry&) const = default;

    // Reads an entry of Type=Application; none when the file cannot be read, is not one, or
    // has no Exec line.
    static std::optional<DesktopEntry> read(const QString& path);

    // The Exec value split into arguments by the Desktop Entry quoting rules (escapes of the
    // value, then spaces outside double quotes, with \" \` \$ \\ inside them); none when the
    // quoting is broken or nothing is left.
    static std::optional<QStringList> splitExec(const QString& exec);

    // The arguments that open `file` (an absolute path): %f and %F become the path and %u and
    // %U its file URL, each as one whole argument; %% is a percent sign; the other field codes
    // are dropped. An entry with no file code gets the path appended. None when an argument
    // holds a file code inside other text (the rules forbid it) or nothing is left.
    static std::optional<QStringList> argumentsOpening(const QStringList& arguments, const QString& file);
};

} // namespace stratavue
