#include "Stratavue/Model/JournalReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
// part the elements of the array: each element of an intact stretch is one piece.
std::vector<Piece> pieces(const QByteArray& bytes)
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

void take(JournalReading& reading, const QJsonObject& object)
{
    reading.identitiesGiven = reading.identitiesGiven || !JournalEntry::hasReadableIdAndDate(object);
    reading.entries.push_back(JournalEntry::fromJson(object));
}

// Each element read on its own from a file that is not valid JSON.
void salvage(JournalReading& reading, const QByteArray& bytes)
{
    const std::vector<Piece> found = pieces(bytes);
    std::size_t i = 0;
    while (i < found.size()) {
        bool taken = false;
        for (std::size_t last = i; last < found.size() && last < i + piecesTriedTogether; ++last) {
            if (const auto object = objectIn(bytes, {found[i].begin, found[last].end})) {
                take(reading, *object);
                i = last + 1;
                taken = true;
                break;
            }
        }
        if (!taken)
            ++i;
    }
}

} // namespace

JournalReading JournalReading::read(const QByteArray& bytes)
{
    JournalReading reading;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        reading.complete = false;
        salvage(reading, bytes);
        return reading;
    }
    if (!document.isArray()) {
        reading.complete = false;
        return reading;
    }
    for (const QJsonValue& element : document.array()) {
        if (element.isObject())
            take(reading, element.toObject());
        else
            reading.complete = false;
    }
    return reading;
}

} // namespace stratavue
