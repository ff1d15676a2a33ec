/*
 * Reads a desktop entry and turns its Exec line into an argument list that opens one file. The
 * path has three stages: read() takes the keys of the main group and undoes the value escapes,
 * splitExec() splits the result by the quoting rules, and argumentsOpening() fills in the field
 * codes. Splitting before filling matters: a file path with spaces or quotes stays one argument.
 * Each stage gives no value when it can't reach a usable result.
 */
#include "Stratavue/Desktop/DesktopEntry.h"

#include <QFile>
#include <QUrl>

namespace stratavue {

namespace {

// The escapes of a value of string type: \s \n \t \r \\.
QString unescapedValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        // An unknown pair is kept whole: \" in an Exec value has to reach splitExec() with its
        // backslash.
        default:
            out += c;
            out += next;
            break;
        }
    }
    return out;
}

bool isFileCode(QStringView argument)
{
    return argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U";
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    bool inMainGroup = false;
    QString type;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Other groups, such as the actions of an entry, can have Name and Exec keys of their
            // own that must not replace these.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Keys match exactly, so a translated Name[de] is passed over; of a repeated key the last
        // one counts.
        if (key == u"Type")
            type = value;
        else if (key == u"Name")
            entry.name = unescapedValue(value);
        else if (key == u"Exec")
            entry.exec = unescapedValue(value);
        else if (key == u"TryExec")
            entry.tryExec = unescapedValue(value);
        else if (key == u"Hidden")
            entry.hidden = value == u"true";
        else if (key == u"MimeType")
            entry.mimeTypes = value.split(u';', Qt::SkipEmptyParts);
    }
    if (type != u"Application" || entry.exec.isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<QStringList> DesktopEntry::splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    // Kept apart from the text so that an empty pair of quotes counts as an argument: app "" x
    // gives three, the second empty.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (i + 1 == exec.size())
                    return std::nullopt;
                const QChar next = exec[++i];
                // Inside quotes a backslash may stand only before these four; any other pair makes
                // the whole line invalid.
                if (next != u'"' && next != u'`' && next != u'$' && next != u'\\')
                    return std::nullopt;
                current += next;
            } else {
                current += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
        } else if (c == u'"') {
            // A quote may open in mid-argument: a"b c"d becomes the single argument ab cd.
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<QStringList> DesktopEntry::argumentsOpening(const QStringList& arguments, const QString& file)
{
    QStringList out;
    bool placed = false;
    for (const QString& argument : arguments) {
        if (isFileCode(argument)) {
            const bool url = argument == u"%u" || argument == u"%U";
            out.append(url ? QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) : file);
            placed = true;
            continue;
        }
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            // From here i stands on the letter, so the pair starts at i − 1: --file=%f is refused,
            // while 100%% gives 100%.
            const QChar code = argument[++i];
            if (code == u'%')
                expanded += u'%';
            else if (isFileCode(QStringView(argument).sliced(i - 1, 2)))
                return std::nullopt;
            // Every other code (%i %c %k and the deprecated ones) stands for nothing here.
        }
        // An argument that was only a dropped code, such as %i, vanishes instead of reaching the
        // program as an empty one.
        if (!expanded.isEmpty())
            out.append(expanded);
    }
    // Tested before the file is appended, or a list of nothing but %i would end with the file as
    // the program.
    if (out.isEmpty())
        return std::nullopt;
    if (!placed)
        out.append(file);
    return out;
}

} // namespace stratavue
