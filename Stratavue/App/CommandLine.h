#pragma once

#include <QString>

#include <optional>

// The subcommands, for scripts, terminals and file-manager actions; they open no window, need no
// display and never talk to a running instance:
//   stratavue summarize FILE      prints the print's one-line summary on standard output;
//   stratavue card FILE [--size square|portrait] [--output OUT.png]
//                                 writes its share card and prints the card's path.
// Exit status: 0 done; 1 failed, with one French line on standard error naming the file; 2 refused,
// for arguments that make no request or a file that is not a print (its reading error's text).
namespace stratavue {

// Runs the subcommand that argv[1] names and returns its exit status; none when argv[1] names no
// subcommand. It makes its own application object, so main() calls it before making any.
std::optional<int> runSubcommand(int argc, char* argv[]);

// The lines of the application's own help that list the subcommands.
QString subcommandsHelp();

} // namespace stratavue
