#include "tests/support/SettledGrab.h"

#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QDeadlineTimer>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace stratavue::test {

QImage settledGrab(QWidget* window, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QImage previous;
    while (true) {
        settle(std::chrono::milliseconds(100));
        QImage current = window->screen()->grabWindow(window->winId()).toImage();
        if (current == previous && hasDrawing(current))
            return current;
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the window was still changing after " << timeout.count() << " ms";
            return current;
        }
        previous = std::move(current);
    }
}

} // namespace stratavue::test
