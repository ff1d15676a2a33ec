#pragma once

#include <QMargins>
#include <QRect>

#include <chrono>
#include <optional>

class QWidget;

namespace stratavue::test {

// The frame the window manager put around `window`, as it declares it on the window
// (_NET_FRAME_EXTENTS: left, right, top, bottom); none when it has not within the timeout.
std::optional<QMargins> managerFrame(const QWidget& window,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Where the window manager has put `window`, frame included, once it has framed it and Qt's
// geometry of the window agrees with the X server's: the manager's last move has reached the
// application. None when that does not happen within the timeout.
//
// Qt's own frameGeometry() is no answer under a manager: Qt reads the frame once after a
// configure event and keeps it until the next one, and a reading taken while the manager is
// still reparenting the window (no frame yet, or the manager's frame window not sized yet) stays,
// however long one waits, for as long as the window does not move.
std::optional<QRect> managedFrameGeometry(const QWidget& window,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace stratavue::test
