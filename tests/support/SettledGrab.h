#pragma once

#include <QImage>

#include <chrono>

class QScreen;
class QWidget;

namespace stratavue::test {

// The window's picture as the X server shows it, once two grabs in a row agree and something is
// drawn: whatever was still arriving (queued calls, drawing, fades) has landed. The test fails
// when the picture is still changing at the timeout.
QImage settledGrab(QWidget* window, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The same for the widget as it draws itself (any platform, offscreen included).
QImage settledPicture(QWidget* widget, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The same for the whole screen, whatever application draws on it.
QImage settledScreenGrab(QScreen* screen, std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace stratavue::test
