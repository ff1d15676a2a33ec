#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString resources = QStringLiteral(STRATAVUE_TEST_SOURCE_DIR "/../../resources");

QByteArray contents(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

} // namespace

// The system's own validators and MIME database check the files themselves (tests/tools); this
// pins what the launcher promises.
TEST(DesktopIntegration, LauncherOpensTheSystemTypesAndOffersOpen)
{
    const QString desktop = QString::fromUtf8(contents(resources + QStringLiteral("/com.orvalent.stratavue.desktop")));
    const QRegularExpression mimeLine(QStringLiteral("^MimeType=(.*)$"), QRegularExpression::MultilineOption);
    const QStringList opened = mimeLine.match(desktop).captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("text/x.gcode"), QStringLiteral("model/stl"), QStringLiteral("model/3mf")}));
    // The launcher offers to open a file without starting a document.
    EXPECT_TRUE(desktop.contains(QStringLiteral("[Desktop Action open-file]")));
    EXPECT_TRUE(desktop.contains(QStringLiteral("Exec=stratavue --open")));
}

TEST(DesktopIntegration, BundledExampleIsTheRealPrint)
{
    EXPECT_EQ(contents(resources + QStringLiteral("/examples/cube.gcode")),
              contents(QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-prusaslicer-0.2mm.gcode")));
    EXPECT_TRUE(contents(resources + QStringLiteral("/icons/com.orvalent.stratavue.svg")).contains("<svg"));
}
