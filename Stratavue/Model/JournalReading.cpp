#include "Stratavue/Model/JournalReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cctype>
#include <optional>

namespace stratavue {

namespace {

// A damaged element can hide the separator it seems to end at inside one of its texts: that
// many pieces are tried together before the first of them is given up.
constexpr std::size_t piecesTriedTogether = 8;

struct Piece {
    qsizetype begin = 0;
    qsizetype end = 0; // one past the last byte
};

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The stretches of text between the separators "}", ",", "{" (spaces around them allowed) that
// part the elements of the array: each element of an intact stretch is one piece. No more than
// `limit` pieces are taken; the last one then ends where the next would have begun.
std::vector<Piece> pieces(const QByteArray& bytes, std::size_t limit)
{
    std::vector<Piece> found;
    const qsizetype first = bytes.indexOf('{');
    if (first < 0)
        return found;
    qsizetype begin = first;
    for (qsizetype i = first; i < bytes.size(); ++i) {
        if (bytes[i] != '}')
            continue;
        qsizetype next = i + 1;
        while (next < bytes.size() && isSpace(bytes[next]))
            ++next;
        if (next < bytes.size() && bytes[next] == ',')
            ++next;
        while (next < bytes.size() && isSpace(bytes[next]))
            ++next;
        if (next < bytes.size() && bytes[next] == '{') {
            found.push_back({begin, i + 1});
            if (found.size() == limit)
                return found;
            begin = next;
            i = next;
        }
    }
    // The last element ends at the last closing brace; a file cut short has none after it.
    const qsizetype lastClose = bytes.lastIndexOf('}');
    found.push_back({begin, lastClose >= begin ? lastClose + 1 : bytes.size()});
    return found;
}

std::optional<QJsonObject> objectIn(const QByteArray& bytes, Piece piece)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(piece.begin, piece.end - piece.begin), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Takes one element of the array: an entry when it holds what makes one.
void take(JournalReading& reading, const QJsonObject& object, QSet<QUuid>& ids)
{
    if (!JournalEntry::makesAnEntry(object)) {
        reading.complete = false;
        return;
    }
    JournalEntry::Reading entry = JournalEntry::read(object);
    reading.complete = reading.complete && entry.understood;
    // A print whose outcome cannot be read is neither a success nor a failure: it stays in the
    // copy of the file, out of the journal, rather than count as a success.
    if (entry.outcomeUnreadable) {
        reading.complete = false;
        return;
    }
    reading.identitiesGiven = reading.identitiesGiven || entry.identityGiven;
    // Ids name entries for deletion and undo: a second entry with an earlier one's id is given its own.
    while (ids.contains(entry.entry.id)) {
        entry.entry.id = QUuid::createUuid();
        reading.identitiesGiven = true;
    }
    ids.insert(entry.entry.id);
    reading.entries.push_back(std::move(entry.entry));
}

// Counts one more element; false, with the reading marked, when it is one too many.
bool withinLimit(JournalReading& reading, std::size_t& elements)
{
    if (elements == JournalReading::maximumElements) {
        reading.limitReached = true;
        reading.complete = false;
        return false;
    }
    ++elements;
    return true;
}

// Each element read on its own from a file that is not valid JSON.
void salvage(JournalReading& reading, const QByteArray& bytes, std::stop_token stop)
{
    // One piece past the limit tells whether the file goes on beyond it.
    const std::vector<Piece> found = pieces(bytes, JournalReading::maximumElements * piecesTriedTogether + 1);
    QSet<QUuid> ids;
    std::size_t elements = 0;
    std::size_t i = 0;
    while (i < found.size() && !stop.stop_requested()) {
        bool taken = false;
        for (std::size_t last = i; last < found.size() && last < i + piecesTriedTogether; ++last) {
            if (const auto object = objectIn(bytes, {found[i].begin, found[last].end})) {
                if (!withinLimit(reading, elements))
                    return;
                take(reading, *object, ids);
                i = last + 1;
                taken = true;
                break;
            }
        }
        if (!taken)
            ++i;
    }
    if (found.size() > JournalReading::maximumElements * piecesTriedTogether) {
        reading.limitReached = true;
    }
}

} // namespace

JournalReading JournalReading::read(const QByteArray& bytes, std::stop_token stop)
{
    // The JSON reader refuses a text with bytes that are not UTF-8, and would lose the whole
    // element around them: each such byte becomes U+FFFD, and the file is kept as it was.
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        JournalReading reading = readText(QString::fromUtf8(bytes).toUtf8(), stop);
        reading.complete = false;
        return reading;
    }
    return readText(bytes, stop);
}

JournalReading JournalReading::readText(const QByteArray& bytes, std::stop_token stop)
{
    JournalReading reading;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        reading.complete = false;
        salvage(reading, bytes, stop);
        return reading;
    }
    if (!document.isArray()) {
        reading.complete = false;
        return reading;
    }
    const QJsonArray array = document.array();
    QSet<QUuid> ids;
    std::size_t elements = 0;
    for (const QJsonValue& element : array) {
        if (stop.stop_requested() || !withinLimit(reading, elements))
            break;
        if (element.isObject())
            take(reading, element.toObject(), ids);
        else
            reading.complete = false;
    }
    return reading;
}

} // namespace stratavue
