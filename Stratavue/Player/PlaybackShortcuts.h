#pragma once

#include <QKeySequence>
#include <QList>

// The keys of the playback commands. Layer steps take Alt with an arrow first: Ctrl+Alt with
// an arrow, the other form, switches workspaces on many Linux desktops and is kept second for
// the desktops that leave it to applications.
namespace stratavue::PlaybackShortcuts {

QList<QKeySequence> playPause();
QList<QKeySequence> previousLayer();
QList<QKeySequence> nextLayer();

} // namespace stratavue::PlaybackShortcuts
