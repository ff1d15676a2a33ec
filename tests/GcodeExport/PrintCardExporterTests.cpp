#include "GcodeCore/Cancelled.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/PrintCard.h"
#include "GcodeExport/PrintCardExporter.h"
#include "GcodeRender/PrintJobScene.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/support/RequiredEnvironment.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace stratavue {
namespace {

const RenderColor backdrop = RenderColor::fromBytes(30, 36, 48);

PrintCard sampleCard(int statistics)
{
    PrintCard card{QStringLiteral("bracket-prusaslicer-0.2mm"),
                   QStringLiteral("PrusaSlicer 2.7.1 · 0,2 mm"),
                   {},
                   QStringLiteral("Stratavue")};
    const QString labels[] = {QStringLiteral("Durée"),   QStringLiteral("Filament"), QStringLiteral("Couches"),
                              QStringLiteral("Coût"),    QStringLiteral("Risques"),  QStringLiteral("Score"),
                              QStringLiteral("Septième")};
    for (int i = 0; i < statistics; ++i)
        card.statistics.push_back({labels[i], QStringLiteral("%1 h 05").arg(i + 1)});
    return card;
}

QImage blankCard(PrintCard::Size size)
{
    const PixelSize pixels = pixelSize(size);
    QImage image(static_cast<int>(pixels.width), static_cast<int>(pixels.height), QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    return image;
}

QImage drawn(const PrintCard& card, PrintCard::Size size = PrintCard::Size::square)
{
    test::ensureDrawingApplication(); // fonts
    QImage image = blankCard(size);
    PrintCardExporter::drawCard(image, card, backdrop);
    return image;
}

// The rectangle holding every pixel that differs between two pictures of one size.
QRect differences(const QImage& a, const QImage& b)
{
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

TEST(PrintCard, SizesRawValuesAndPixels)
{
    struct Case {
        PrintCard::Size size;
        const char* raw;
        PixelSize pixels;
        double scale;
    };
    const Case cases[] = {{PrintCard::Size::square, "square", {1200, 1200}, 1.0},
                          {PrintCard::Size::portrait, "portrait", {1080, 1350}, 0.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toString(c.size), c.raw);
        EXPECT_EQ(printCardSizeFromString(c.raw), c.size);
        EXPECT_EQ(pixelSize(c.size), c.pixels);
        EXPECT_DOUBLE_EQ(layoutScale(c.size), c.scale);
    }
    EXPECT_EQ(printCardSizeFromString("Square"), std::nullopt);
    EXPECT_EQ(printCardSizeFromString("landscape"), std::nullopt);
}

TEST(PrintCardExporter, TheCameraFramesThePrintAboveThePanel)
{
    BoundingBox bracket;
    bracket.expand({10, 20, 0});
    bracket.expand({210, 120, 50});
    struct Case {
        const char* name;
        BoundingBox bounds;
        PixelSize card;
        float distance;
        glm::vec3 target;
        glm::vec3 eye;
    };
    const Case cases[] = {
        {"200 × 100 × 50 mm on a square card: the height decides",
         bracket,
         {1200, 1200},
         0.6180f,
         {0, -0.0317f, 0},
         {0.362f, 0.232f, 0.426f}},
        {"on a portrait card the footprint decides",
         bracket,
         {1080, 1350},
         0.7226f,
         {0, -0.0413f, 0},
         {0.4232f, 0.2673f, 0.4978f}},
        {"no print frames a 50 mm cube",
         BoundingBox::empty(),
         {1200, 1200},
         0.2958f,
         {0, -0.00213f, 0},
         {0.1732f, 0.1242f, 0.2038f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement = PrintCardExporter::cameraPlacement(c.bounds, c.card);
        EXPECT_NEAR(placement.distance, c.distance, 5e-4);
        EXPECT_NEAR(placement.target.y, c.target.y, 5e-4);
        EXPECT_EQ(placement.target.x, 0.0f);
        EXPECT_EQ(placement.target.z, 0.0f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(placement.eye[axis], c.eye[axis], 1e-3) << axis;

        // Our renderer's wider lens stands further back on the same line of sight.
        const SceneCamera camera = PrintCardExporter::camera(placement);
        const glm::vec3 wanted = glm::normalize(placement.eye - placement.target);
        const glm::vec3 actual = glm::normalize(camera.eyePosition() - placement.target);
        EXPECT_NEAR(glm::dot(wanted, actual), 1.0f, 1e-5);
        EXPECT_NEAR(camera.distance, placement.distance * 0.30573067f / 0.36397023f, 1e-4);
    }
}

TEST(PrintCardExporter, ThePanelCoversTheLowestThirtyPercentUnderAFaintRule)
{
    const QImage card = drawn(PrintCard{});
    const int panelTop = 1200 - 360;
    const QColor panel = card.pixelColor(600, 1199);
    // The backdrop × 0.45 at 96 % over the grey.
    EXPECT_NEAR(panel.red(), 30 * 0.45 * 0.96 + 90 * 0.04, 2);
    EXPECT_NEAR(panel.blue(), 48 * 0.45 * 0.96 + 90 * 0.04, 2);
    EXPECT_EQ(card.pixelColor(600, panelTop + 2), panel);
    EXPECT_EQ(card.pixelColor(600, panelTop - 1), QColor(90, 90, 90)) << "above the panel the snapshot shows";
    EXPECT_GT(card.pixelColor(600, panelTop).red(), panel.red()) << "the rule is lighter than the panel";
    EXPECT_EQ(card, drawn(PrintCard{{}, {}, {{QString(), QString()}}, {}})) << "empty texts draw nothing";
}

TEST(PrintCardExporter, StatisticsFillTwoColumnsOfAtMostThreeRows)
{
    EXPECT_EQ(drawn(sampleCard(6)), drawn(sampleCard(7))) << "a seventh statistic is not drawn";

    const QRect fifth = differences(drawn(sampleCard(4)), drawn(sampleCard(5)));
    const QRect third = differences(drawn(sampleCard(2)), drawn(sampleCard(3)));
    ASSERT_FALSE(fifth.isEmpty());
    EXPECT_LT(fifth.right(), 600) << "the fifth stands in the left column";
    EXPECT_NEAR(third.left(), fifth.left(), 3) << "both start at the margin";
    EXPECT_GT(fifth.top(), third.bottom()) << "one row below the third";

    const QRect sixth = differences(drawn(sampleCard(5)), drawn(sampleCard(6)));
    EXPECT_GE(sixth.left(), 600) << "the sixth stands in the right column";
    EXPECT_NEAR(sixth.top(), fifth.top(), 4);
}

TEST(PrintCardExporter, LabelsAreUpperCasedAccentsIncluded)
{
    PrintCard lower = sampleCard(1);
    lower.statistics[0].label = QStringLiteral("durée élevée");
    PrintCard upper = lower;
    upper.statistics[0].label = QStringLiteral("DURÉE ÉLEVÉE");
    EXPECT_EQ(drawn(lower), drawn(upper));
}

TEST(PrintCardExporter, AMissingTitleOrSubtitleMovesWhatFollowsUp)
{
    PrintCard full = sampleCard(2);
    PrintCard noTitle = full;
    noTitle.title.clear();
    PrintCard noSubtitle = full;
    noSubtitle.subtitle.clear();
    PrintCard statisticsOnly = full;
    statisticsOnly.title.clear();
    statisticsOnly.subtitle.clear();
    statisticsOnly.footer.clear();
    PrintCard nothing;

    const QImage empty = drawn(nothing);
    const int statisticsTop = differences(empty, drawn(statisticsOnly)).top();
    PrintCard withSubtitle = statisticsOnly;
    withSubtitle.subtitle = full.subtitle;
    EXPECT_GT(differences(empty, drawn(withSubtitle)).bottom(), statisticsTop) << "a subtitle pushes the rows down";
    PrintCard withTitle = withSubtitle;
    withTitle.title = full.title;
    const QRect titled = differences(empty, drawn(withTitle));
    const QRect untitled = differences(empty, drawn(withSubtitle));
    EXPECT_GT(titled.bottom(), untitled.bottom()) << "a title pushes the subtitle and the rows down";
}

TEST(PrintCardExporter, TextWiderThanTheCardIsCutAtItsEdge)
{
    PrintCard card;
    card.title = QString(80, QLatin1Char('W'));
    const QImage image = drawn(card, PrintCard::Size::portrait);
    EXPECT_EQ(image.size(), QSize(1080, 1350));
    const QRect title = differences(drawn(PrintCard{}, PrintCard::Size::portrait), image);
    EXPECT_EQ(title.right(), 1079);
    EXPECT_NEAR(title.left(), 47, 3) << "the margin is 52 px × 0.9";
}

TEST(PrintCardExporter, PngFilesReplaceWholeAndFailuresLeaveNothing)
{
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    const QImage card = drawn(sampleCard(3));

    const auto destination = root / "card.png";
    {
        QFile old(QString::fromStdString(destination.string()));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older card");
    }
    PrintCardExporter::writePng(card, destination);
    EXPECT_EQ(QImage(QString::fromStdString(destination.string())).convertToFormat(QImage::Format_RGB32), card);

    try {
        PrintCardExporter::writePng(card, root / "missing" / "card.png");
        ADD_FAILURE() << "a folder that does not exist cannot take the card";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), ExportError::Code::writerSetupFailed);
        ASSERT_TRUE(error.fileFailure().has_value());
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::folderMissing);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("card.png")});
}

TEST(PrintCardExporter, ADiskThatTakesNoMoreKeepsTheEarlierCard)
{
    const QImage card = drawn(sampleCard(3));
    QTemporaryDir folder;
    const std::filesystem::path destination = std::filesystem::path(folder.path().toStdString()) / "card.png";
    const QByteArray earlier = "an older card";
    {
        QFile old(QString::fromStdString(destination.string()));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(earlier);
    }
    try {
        const test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        PrintCardExporter::writePng(card, destination);
        ADD_FAILURE() << "a card larger than the disk takes was written";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), ExportError::Code::writerFailed);
        ASSERT_TRUE(error.fileFailure().has_value());
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::fileTooLarge);
    }
    QFile kept(QString::fromStdString(destination.string()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("card.png")});

    const auto disk = test::ScratchDisk::mount(64 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const auto onDisk = disk->root() / "card.png";
    PrintCardExporter::writePng(drawn(PrintCard{}), onDisk);
    const auto written = std::filesystem::file_size(onDisk);
    disk->fill();
    EXPECT_THROW(PrintCardExporter::writePng(card, onDisk), ExportError);
    EXPECT_EQ(std::filesystem::file_size(onDisk), written);
    ASSERT_TRUE(disk->makeReadOnly());
    try {
        PrintCardExporter::writePng(card, onDisk);
        ADD_FAILURE() << "written on a read-only disk";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), ExportError::Code::writerSetupFailed);
        ASSERT_TRUE(error.fileFailure().has_value());
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::readOnly);
    }
    EXPECT_EQ(test::folderListing(disk->root()), std::vector<std::string>{"card.png"});
}

TEST(PrintCardExporter, BuildingTheSceneStopsWhenAsked)
{
    const auto job = test::loadFixtureJob("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(job);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(PrintCardExporter::cardScene(*job, StudioStyle::defaultStyle(), {250, 210}, stop.get_token()),
                 Cancelled);
}

TEST(PrintCardExporter, CardsOfARealPrintAndOfAnEmptyOne)
{
    test::ensureDrawingApplication();
    const auto job = test::loadFixtureJob("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(job);
    QTemporaryDir folder;
    struct Case {
        const char* name;
        const PrintJob* job;
        PrintCard::Size size;
    };
    const PrintJob empty;
    const Case cases[] = {{"card-square", job.get(), PrintCard::Size::square},
                          {"card-portrait", job.get(), PrintCard::Size::portrait},
                          {"card-empty-job", &empty, PrintCard::Size::square}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto destination = std::filesystem::path(folder.path().toStdString()) / (std::string(c.name) + ".png");
        try {
            EXPECT_EQ(PrintCardExporter{}.exportCard(*c.job, StudioStyle::defaultStyle(), {250, 210}, sampleCard(6),
                                                     c.size, destination),
                      destination);
        } catch (const ExportError& error) {
            if (error.code() == ExportError::Code::metalUnavailable)
                STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
            throw;
        }
        const QImage written(QString::fromStdString(destination.string()));
        const PixelSize pixels = pixelSize(c.size);
        EXPECT_EQ(written.size(), QSize(static_cast<int>(pixels.width), static_cast<int>(pixels.height)));
        EXPECT_TRUE(test::hasDrawing(written.copy(0, 0, written.width(), written.height() * 7 / 10)))
            << "the snapshot above the panel";
        test::keepPicture(written, QStringLiteral("GcodeExport"), QString::fromLatin1(c.name));
    }
}

} // namespace
} // namespace stratavue
