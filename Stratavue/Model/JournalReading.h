#pragma once

#include "Stratavue/Model/JournalEntry.h"

#include <QByteArray>

#include <vector>

namespace stratavue {

// What could be read of a journal file: every entry that can be read, even when other parts of
// the file are damaged (cut short, a stray byte, an element that is not an object), and whether
// anything was left behind. Pure; any thread.
struct JournalReading {
    std::vector<JournalEntry> entries;
    // Every byte of the file was taken in: a JSON array of objects only.
    bool complete = true;
    // Some entry had no readable id or date and was given one: the file should be written again
    // so that it keeps them.
    bool identitiesGiven = false;

    static JournalReading read(const QByteArray& bytes);
};

} // namespace stratavue
