#include "tests/support/ManagerFrame.h"

#include "tests/support/TestApplication.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

namespace stratavue::test {

namespace {

// What an X client tool prints about the window, or nothing when it does not answer.
QString askAboutWindow(const QString& tool, const QWidget& window, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, QStringList{QStringLiteral("-id"), QString::number(window.winId())} + arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The frame extents xprop prints ("_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 4"), if it printed them.
std::optional<QMargins> declaredFrame(const QWidget& window)
{
    const QString answer = askAboutWindow(QStringLiteral("xprop"), window, {QStringLiteral("_NET_FRAME_EXTENTS")});
    const qsizetype equals = answer.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    const QStringList sides = answer.mid(equals + 1).split(QLatin1Char(','));
    if (sides.size() != 4)
        return std::nullopt;
    std::array<int, 4> extent{};
    for (std::size_t side = 0; side < extent.size(); ++side) {
        bool ok = false;
        extent[side] = sides[qsizetype(side)].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QMargins(extent[0], extent[2], extent[1], extent[3]);
}

// The window's own area on the screen as the X server has it now (xwininfo's absolute corner and
// size), if it answered.
std::optional<QRect> serverGeometry(const QWidget& window)
{
    const QString answer = askAboutWindow(QStringLiteral("xwininfo"), window, {});
    const auto number = [&answer](const char* label) -> std::optional<int> {
        const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$").arg(QLatin1String(label)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(answer);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toInt();
    };
    const std::optional<int> x = number("Absolute upper-left X");
    const std::optional<int> y = number("Absolute upper-left Y");
    const std::optional<int> width = number("Width");
    const std::optional<int> height = number("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

} // namespace

std::optional<QMargins> managerFrame(const QWidget& window, std::chrono::milliseconds timeout)
{
    std::optional<QMargins> frame;
    waitUntil(
        [&] {
            frame = declaredFrame(window);
            return frame.has_value();
        },
        timeout);
    return frame;
}

std::optional<QRect> managedFrameGeometry(const QWidget& window, std::chrono::milliseconds timeout)
{
    std::optional<QRect> placed;
    waitUntil(
        [&] {
            // Framed, and every move the server has made has reached Qt: its geometry is the server's.
            const std::optional<QMargins> frame = declaredFrame(window);
            if (!frame)
                return false;
            const std::optional<QRect> inner = serverGeometry(window);
            if (!inner || *inner != window.geometry())
                return false;
            placed = inner->marginsAdded(*frame);
            return true;
        },
        timeout);
    return placed;
}

} // namespace stratavue::test
