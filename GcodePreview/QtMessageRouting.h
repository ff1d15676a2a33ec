#pragma once

namespace stratavue {

// Sends the messages of Qt and of the libraries below it ("QStandardPaths: XDG_RUNTIME_DIR not
// set…", the network's warnings) through the logging category "com.orvalent.stratavue.qt",
// silent unless QT_LOGGING_RULES turns it on ("com.orvalent.stratavue.qt.warning=true"). The
// application's own categories, critical and fatal messages, and debug messages that a rule
// turned on for a category of Qt's go out as they are. Lives here, in the one Qt module that the
// application and the thumbnailer share. Call first in main(), before any Qt object exists.
void routeLibraryMessages();

} // namespace stratavue
