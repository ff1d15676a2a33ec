#pragma once

#include <QFont>

namespace stratavue {

// The few kinds of text the application draws, each derived from a widget's own font (the body),
// so that the user's font size carries through every window.
enum class TextRole {
    caption,    // secondary lines, notes, section titles: 0.85 of the body
    callout,    // rows of figures, readouts: 0.95 of the body
    body,       // the widget's own font
    title,      // the title of a sheet or a section: 1.25 of the body, semibold
    largeTitle, // the one title of a window or a page: 1.5 of the body, semibold
};

// The font of `role` from `base`: titles semibold, the others at the weight of `base`. Never below 7 points (or 8
// pixels).
QFont textFont(TextRole role, const QFont& base);
// The same at another weight: a semibold caption, a medium callout.
QFont textFont(TextRole role, const QFont& base, QFont::Weight weight);

// The font itself when its ten digits share one advance, so numbers that change in place
// never shift; otherwise the system's fixed-pitch font at the same size and weight.
QFont withTabularDigits(const QFont& font);

} // namespace stratavue
