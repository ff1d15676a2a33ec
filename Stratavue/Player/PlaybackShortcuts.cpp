/*
 * Builds the key lists for the playback commands; Space alone plays and pauses, while each layer
 * step has two forms.
 */
#include "Stratavue/Player/PlaybackShortcuts.h"

namespace stratavue::PlaybackShortcuts {

QList<QKeySequence> playPause()
{
    return {QKeySequence(Qt::Key_Space)};
}

QList<QKeySequence> previousLayer()
{
    return {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)};
}

QList<QKeySequence> nextLayer()
{
    return {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)};
}

} // namespace stratavue::PlaybackShortcuts
