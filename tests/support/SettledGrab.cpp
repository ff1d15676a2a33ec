/*
 * Polls a source of pictures until two grabs in a row are equal and hasDrawing() accepts them. The
 * public functions differ only in the grab they hand to the shared loop.
 */
#include "tests/support/SettledGrab.h"

#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QDeadlineTimer>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace stratavue::test {

namespace {

QImage settled(const std::function<QImage()>& grab, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QImage previous;
    while (true) {
        settle(std::chrono::milliseconds(100));
        QImage current = grab();
        // The first pass compares with a null image, which hasDrawing() refuses, so success takes
        // at least two grabs.
        if (current == previous && hasDrawing(current))
            return current;
        // Checked after the grab, so even a zero timeout takes one picture. The failure is
        // recorded without stopping the test, and the last picture is returned.
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the picture was still changing after " << timeout.count() << " ms";
            return current;
        }
        previous = std::move(current);
    }
}

} // namespace

QImage settledGrab(QWidget* window, std::chrono::milliseconds timeout)
{
    return settled([window] { return window->screen()->grabWindow(window->winId()).toImage(); }, timeout);
}

QImage settledPicture(QWidget* widget, std::chrono::milliseconds timeout)
{
    return settled([widget] { return widget->grab().toImage(); }, timeout);
}

QImage settledScreenGrab(QScreen* screen, std::chrono::milliseconds timeout)
{
    return settled([screen] { return screen->grabWindow(0).toImage(); }, timeout);
}

} // namespace stratavue::test
