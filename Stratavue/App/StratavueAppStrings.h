/*
 * Gathers the texts of the launch, the subcommands and the settings-file messages, all fetched
 * through text() by a key. Texts without arguments are plain names in one macro list; texts with
 * arguments are inline functions that pass a key and the values to fill in. Each function's key
 * repeats its own name as a string, so renaming a function does not rename its key. The functions
 * check nothing: the caller decides which message applies.
 */
#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

// Each row hands one bare name to whatever macro is given as X, so the same list can be expanded
// for different purposes. A new row needs a trailing backslash on the row before it, or the list
// ends early.
#define STRATAVUE_APP_STRINGS(X) \
    X(menuHelp) \
    X(menuClose) \
    X(menuSettings) \
    X(menuQuit) \
    X(menuClearRecent) \
    X(helpMenuSupport) \
    X(launchNeedsDisplay) \
    X(launchOptionOpen) \
    X(launchOptionFiles) \
    X(launchOptionHelp) \
    X(launchOptionVersion) \
    X(launchFilesArgument) \
    X(launchFilesSyntax) \
    X(launchArgumentEmpty) \
    X(launchInstanceUnreachable) \
    X(commandSummarizeTitle) \
    X(commandCardTitle) \
    X(commandFileArgument) \
    X(commandHelpOption) \
    X(cardSizeTypeTitle) \
    X(cardSizeSquareChoice) \
    X(cardSizePortraitChoice) \
    X(commandOutputOption) \
    X(commandOutOfMemory) \
    X(commandModelTooComplex) \
    X(settingsFileSetAsideTitle) \
    X(settingsFileNotAFileTitle)
// Only this expansion turns the rows into declarations; the list above declares nothing by itself.
STRATAVUE_APP_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString launchArgumentMissing(const QString& path) { return text(u"launchArgumentMissing", {path}); }

inline QString launchArgumentUnreadable(const QString& path) { return text(u"launchArgumentUnreadable", {path}); }

inline QString launchArgumentNotFile(const QString& path) { return text(u"launchArgumentNotFile", {path}); }

// The subcommands: the application's help lines listing them, the card size option's text,
// and the lines of refused arguments and failures, each naming the subcommand or the file.
inline QString commandSubcommandsHelp(const QString& summarizeTitle, const QString& cardTitle,
                                      const QString& sizeOption)
{
    // The values go to text() in the order of the braces. All three are strings, so the compiler
    // would not notice two of them swapped.
    return text(u"commandSubcommandsHelp", {summarizeTitle, cardTitle, sizeOption});
}

inline QString commandSizeOption(const QString& typeTitle, const QString& squareTitle, const QString& portraitTitle)
{
    return text(u"commandSizeOption", {typeTitle, squareTitle, portraitTitle});
}

// The subcommand is passed twice because the text takes two values: "card" gives {"card", "card"}.
inline QString commandOneFile(const QString& subcommand) { return text(u"commandOneFile", {subcommand, subcommand}); }

inline QString commandBadArguments(const QString& subcommand, const QString& reason)
{
    return text(u"commandBadArguments", {subcommand, reason});
}

inline QString commandSizeUnknown(const QString& size) { return text(u"commandSizeUnknown", {size}); }

inline QString commandFileMissing(const QString& path) { return text(u"commandFileMissing", {path}); }

inline QString commandFileNotRegular(const QString& path) { return text(u"commandFileNotRegular", {path}); }

inline QString commandFileUnreadable(const QString& path) { return text(u"commandFileUnreadable", {path}); }

inline QString commandReadFailed(const QString& path, const QString& reason)
{
    return text(u"commandReadFailed", {path, reason});
}

inline QString commandCardFailed(const QString& path, const QString& reason)
{
    return text(u"commandCardFailed", {path, reason});
}

inline QString commandCardNameTaken(const QString& path) { return text(u"commandCardNameTaken", {path}); }

// The signal is passed as its bare number, so 11 reaches the text as 11, not as a name.
inline QString commandDrawingInterrupted(int signal) { return text(u"commandDrawingInterrupted", {signal}); }

// Whole seconds, without a unit: 30 is passed as 30.
inline QString commandTookTooLong(int seconds) { return text(u"commandTookTooLong", {seconds}); }

inline QString settingsFileSetAside(const QString& copyPath) { return text(u"settingsFileSetAside", {copyPath}); }

// Takes the cause of the failure, where settingsFileSetAside takes the path of the copy.
inline QString settingsFileNotSetAside(const QString& cause) { return text(u"settingsFileNotSetAside", {cause}); }

inline QString settingsFileNotAFile(const QString& path) { return text(u"settingsFileNotAFile", {path}); }

} // namespace stratavue::AppStrings
