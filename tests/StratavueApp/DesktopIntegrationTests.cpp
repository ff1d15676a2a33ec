#include <QFile>
#include <QRegularExpression>
#include <QMultiHash>
#include <QXmlStreamReader>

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

TEST(DesktopIntegration, FileTypesAreDeclaredAndOpened)
{
    QXmlStreamReader xml(contents(resources + QStringLiteral("/com.orvalent.stratavue.xml")));
    QMultiHash<QString, QString> globs;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("glob"))
            globs.insert(type, xml.attributes().value(QLatin1String("pattern")).toString());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    struct Case {
        const char* glob;
        const char* type;
    };
    const Case cases[] = {
        {"*.gcode", "text/x-gcode"}, {"*.gco", "text/x-gcode"}, {"*.g", "text/x-gcode"},
        {"*.stl", "model/stl"},      {"*.3mf", "model/3mf"},
    };
    const QString desktop = QString::fromUtf8(contents(resources + QStringLiteral("/com.orvalent.stratavue.desktop")));
    const QRegularExpression mimeLine(QStringLiteral("^MimeType=(.*)$"), QRegularExpression::MultilineOption);
    const QStringList opened = mimeLine.match(desktop).captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glob);
        EXPECT_TRUE(globs.contains(QLatin1String(c.type), QLatin1String(c.glob)));
        EXPECT_TRUE(opened.contains(QLatin1String(c.type)));
    }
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
