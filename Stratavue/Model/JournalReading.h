#pragma once

#include "Stratavue/Model/JournalEntry.h"

#include <QByteArray>

#include <cstddef>
#include <stop_token>
#include <vector>

namespace stratavue {

// What could be read of a journal file: every entry that can be read, even when other parts of
// the file are damaged (cut short, a stray byte, an element that is not an entry, a member that
// cannot be read), and whether anything was left behind. Bytes that are not UTF-8 are read as
// U+FFFD. An entry whose outcome cannot be read is left behind: it is neither a success nor a
// failure. Pure; any thread.
struct JournalReading {
    // Past this many elements the rest of a file is left unread: a journal that long is damaged
    // or not a journal, and reading on would hold memory and time in proportion to it.
    static constexpr std::size_t maximumElements = 100'000;

    std::vector<JournalEntry> entries;
    // Every byte of the file was taken in and understood: a JSON array of entries only, each
    // member of which was read as what it holds.
    bool complete = true;
    // The file held more than maximumElements elements: only the first were read.
    bool limitReached = false;
    // Some entry had no readable id or date, or the id of an earlier one, and was given a new
    // one: the file should be written again so that it keeps them.
    bool identitiesGiven = false;

    // Stops early, with what was read so far, once `stop` is requested.
    static JournalReading read(const QByteArray& bytes, std::stop_token stop = {});

private:
    // Reads bytes that are valid UTF-8.
    static JournalReading readText(const QByteArray& bytes, std::stop_token stop);
};

} // namespace stratavue
