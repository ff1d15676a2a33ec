/*
 * Checks print cards from their sizes to the PNG on disk. Most tests draw a card over flat grey
 * instead of a rendered print and compare two drawings pixel by pixel, so a change in one text
 * shows as one rectangle. Text needs the drawing application before it is measured or drawn:
 * drawn() ensures it, and a test that calls the layout first must do so itself. The file tests
 * list the folder after each failed write, because the earlier card must survive with nothing
 * beside it. The last test runs the whole export, which needs OpenGL, and is skipped without it.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/PrintCard.h"
#include "GcodeExport/PrintCardExporter.h"
#include "GcodeExport/PrintCardLayout.h"
#include "GcodeExport/PrintFraming.h"
#include "GcodeRender/PrintJobScene.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/support/RequiredEnvironment.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace stratavue {
namespace {

// The panel test works out its expected colours from the 30 and the 48 given here, so a change
// here must be made there too.
const RenderColor backdrop = RenderColor::fromBytes(30, 36, 48);

// The count must lie between 0 and 7, because it indexes the seven labels without a check. Seven
// is one more than a card draws, which lets a test ask for a surplus statistic.
PrintCard sampleCard(int statistics)
{
    // The fields are given in the order title, subtitle, statistics, footer; the statistics start
    // empty and are filled below.
    PrintCard card{QStringLiteral("bracket-prusaslicer-0.2mm"),
                   QStringLiteral("PrusaSlicer 2.7.1 · 0,2 mm"),
                   {},
                   QStringLiteral("Stratavue")};
    const QString labels[] = {QStringLiteral("Durée"),   QStringLiteral("Filament"), QStringLiteral("Couches"),
                              QStringLiteral("Coût"),    QStringLiteral("Risques"),  QStringLiteral("Score"),
                              QStringLiteral("Septième")};
    // Each value starts with its own number, "1 h 05", "2 h 05" and so on, so no two statistics
    // draw the same figures.
    for (int i = 0; i < statistics; ++i)
        card.statistics.push_back({labels[i], QStringLiteral("%1 h 05").arg(i + 1)});
    return card;
}

// A picture in the card's pixel size, filled with one grey where an export has the rendered print.
// The known 90 lets the panel test compute what shows through the panel.
QImage blankCard(PrintCard::Size size)
{
    const PixelSize pixels = pixelSize(size);
    QImage image(static_cast<int>(pixels.width), static_cast<int>(pixels.height), QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    return image;
}

// Draws only the panel and its texts, with no scene. Two calls with equal cards must give equal
// pictures, which the comparisons between drawings rely on.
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
    // Starts as a null rectangle, which a union ignores, so equal pictures give an empty result
    // and the first differing pixel gives a rectangle of one pixel.
    QRect changed;
    // The loops run over the size of a, so b must be at least as large.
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
    // The scale follows the width: 1200 pixels is 1.0, and 1080 / 1200 = 0.9 for the portrait
    // card.
    const Case cases[] = {{PrintCard::Size::square, "square", {1200, 1200}, 1.0},
                          {PrintCard::Size::portrait, "portrait", {1080, 1350}, 0.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toString(c.size), c.raw);
        EXPECT_EQ(printCardSizeFromString(c.raw), c.size);
        EXPECT_EQ(pixelSize(c.size), c.pixels);
        EXPECT_DOUBLE_EQ(layoutScale(c.size), c.scale);
    }
    // The raw names are matched with their case, and an unknown name gives no value instead of a
    // default size.
    EXPECT_EQ(printCardSizeFromString("Square"), std::nullopt);
    EXPECT_EQ(printCardSizeFromString("landscape"), std::nullopt);
}

// Projects the corners of the framed print through the exporter's camera, as the renderer would,
// and measures where they land in pixels. They must stay inside the margins of the part above the
// panel and stand in its middle.
TEST(PrintCardExporter, TheCameraFramesThePrintAboveThePanel)
{
    PrintJob bracket;
    // The two opposite corners span 200 × 100 × 50 mm, away from the plate's origin, so a camera
    // aimed at the origin would fail the centring checks.
    bracket.bounds.expand({10, 20, 0});
    bracket.bounds.expand({210, 120, 50});
    struct Case {
        const char* name;
        const PrintJob* job;
        PrintCard::Size size;
    };
    // A job without any extrusion, for which framedPrintCorners still has to give corners to
    // frame.
    const PrintJob empty;
    const Case cases[] = {{"200 × 100 × 50 mm on a square card", &bracket, PrintCard::Size::square},
                          {"200 × 100 × 50 mm on a portrait card", &bracket, PrintCard::Size::portrait},
                          {"no print frames a 50 mm cube", &empty, PrintCard::Size::square}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobScene scene;
        scene.load(PrintHeader{}, glm::vec2(250, 210));
        scene.finishLoading(*c.job);
        const PixelSize card = pixelSize(c.size);
        const SceneCamera camera = PrintCardExporter::camera(scene, card);
        const auto width = static_cast<float>(card.width);
        const auto height = static_cast<float>(card.height);
        const glm::mat4 toClip = camera.projectionMatrix(width / height) * camera.viewMatrix();
        // Each extreme starts at the opposite edge, so the first corner inside the frame replaces
        // all four. Corners outside the frame still count, for instance as a negative left.
        float left = width, right = 0, top = height, bottom = 0;
        for (const glm::vec3& corner : framedPrintCorners(scene, scene.objectBounds())) {
            // Dividing by w gives coordinates from -1 to 1. Across, 0 becomes (0 + 1) × 0.5 × 1200
            // = 600, the middle of a square card.
            const glm::vec4 clip = toClip * glm::vec4(corner, 1.0f);
            left = std::min(left, (clip.x / clip.w + 1.0f) * 0.5f * width);
            right = std::max(right, (clip.x / clip.w + 1.0f) * 0.5f * width);
            // Clip space points up and pixel rows count down, so y is subtracted from 1: the top
            // of the view, y = 1, becomes row 0.
            top = std::min(top, (1.0f - clip.y / clip.w) * 0.5f * height);
            bottom = std::max(bottom, (1.0f - clip.y / clip.w) * 0.5f * height);
        }
        // The panel takes the lowest 30 %, which leaves 840 pixels on the square card and 945 on
        // the portrait one.
        const float above = height * 0.7f;
        // The margin is a share of the shorter side of the free part. That is its height in both
        // sizes: 840 against a width of 1200, and 945 against 1080.
        const float margin = static_cast<float>(PrintFraming::defaultMargin) * std::min(width, above);
        EXPECT_GE(left, margin - 0.5f);
        EXPECT_LE(right, width - margin + 0.5f);
        EXPECT_GE(top, margin - 0.5f);
        EXPECT_LE(bottom, above - margin + 0.5f) << "the print stands above the panel";
        // The gap on the left equals the gap on the right exactly when left + right equals the
        // width. The next check does the same upwards, with the free height.
        EXPECT_NEAR(left + right, width, 1.0f) << "centred across";
        EXPECT_NEAR(top + bottom, above, 1.0f) << "centred in the part above the panel";
        // The direction from the target to the eye, as a unit vector. Its dot product with the
        // expected direction is 1 only when the two agree, whatever the camera's distance; 1e-5
        // allows about a quarter of a degree.
        const glm::vec3 seen = glm::normalize(camera.eyePosition() - camera.lookAtPoint());
        EXPECT_NEAR(glm::dot(seen, glm::normalize(glm::vec3(0.85f, 0.62f, 1.0f))), 1.0f, 1e-5f);
    }
}

TEST(PrintCardExporter, ThePanelCoversTheLowestThirtyPercentUnderAFaintRule)
{
    // A card without texts leaves only the panel and its rule over the grey, so any column can be
    // sampled.
    const QImage card = drawn(PrintCard{});
    // 30 % of 1200 is 360, so row 840 is the panel's first row and holds the rule.
    const int panelTop = 1200 - 360;
    const QColor panel = card.pixelColor(600, 1199);
    // The backdrop × 0.45 at 96 % over the grey.
    EXPECT_NEAR(panel.red(), 30 * 0.45 * 0.96 + 90 * 0.04, 2);
    // Worked out for blue: 48 × 0.45 × 0.96 = 20.7 and 90 × 0.04 = 3.6, together about 24. Red
    // comes to about 17 in the same way. The tolerance of 2 leaves room for rounding in the
    // blending.
    EXPECT_NEAR(panel.blue(), 48 * 0.45 * 0.96 + 90 * 0.04, 2);
    // The rule must be over by the third row, which already has the plain colour of the card's
    // last row.
    EXPECT_EQ(card.pixelColor(600, panelTop + 2), panel);
    EXPECT_EQ(card.pixelColor(600, panelTop - 1), QColor(90, 90, 90)) << "above the panel the snapshot shows";
    EXPECT_GT(card.pixelColor(600, panelTop).red(), panel.red()) << "the rule is lighter than the panel";
    // The statistic has an empty label and an empty value here, and must not leave a single
    // differing pixel.
    EXPECT_EQ(card, drawn(PrintCard{{}, {}, {{QString(), QString()}}, {}})) << "empty texts draw nothing";
}

// The card with one statistic's words made blank. A space is laid out like any other text, so every
// line keeps its place, but the statistic draws nothing.
PrintCard withBlankStatistic(PrintCard card, std::size_t statistic)
{
    // The card is passed by value, so the caller's card keeps its words. An index past the end
    // throws instead of touching another statistic.
    card.statistics.at(statistic) = {QStringLiteral(" "), QStringLiteral(" ")};
    return card;
}

// The rectangle a statistic inks on the drawn card. It is found by blanking the statistic rather than by
// adding it to a card with one fewer: a statistic that opens the third row can make the whole card
// shrink to fit, and then every line moves. Whether it does depends on the font's ascent and descent.
QRect inkOfStatistic(const PrintCard& card, std::size_t statistic, PrintCard::Size size)
{
    // Needed before PrintCardLayout::of, which already picks and measures fonts ahead of the first
    // drawing.
    test::ensureDrawingApplication(); // fonts
    const PrintCard blanked = withBlankStatistic(card, statistic);
    const std::vector<PrintCardLayout::Line> lines = PrintCardLayout::of(card, pixelSize(size)).lines;
    const std::vector<PrintCardLayout::Line> blankLines = PrintCardLayout::of(blanked, pixelSize(size)).lines;
    // Checks the assumption behind the method. If blanking moved or shrank any line, the
    // differences between the two drawings would hold more than this statistic's ink.
    EXPECT_EQ(lines.size(), blankLines.size());
    // The size check above does not stop the test, so the loop stays within the shorter list.
    for (std::size_t i = 0; i < std::min(lines.size(), blankLines.size()); ++i) {
        EXPECT_EQ(lines[i].baseline, blankLines[i].baseline) << "blanking moves no line: " << i;
        EXPECT_EQ(lines[i].font, blankLines[i].font) << "blanking shrinks no line: " << i;
    }
    // All other lines are drawn alike on both cards and cancel out, which leaves the label and
    // value of this statistic alone.
    return differences(drawn(card, size), drawn(blanked, size));
}

// The rows are filled from left to right: the first and second statistic share a row, then the
// third and fourth, then the fifth and sixth.
TEST(PrintCardExporter, StatisticsFillTwoColumnsOfAtMostThreeRows)
{
    for (const PrintCard::Size size : allPrintCardSizes) {
        SCOPED_TRACE(toString(size));
        EXPECT_EQ(drawn(sampleCard(6), size), drawn(sampleCard(7), size)) << "a seventh statistic is not drawn";
        const int middle = static_cast<int>(pixelSize(size).width) / 2;

        // Five statistics leave the last row half filled. Indices count from 0, so 2 is the third
        // statistic and 4 the fifth, which open the second and third rows.
        const PrintCard five = sampleCard(5);
        const QRect third = inkOfStatistic(five, 2, size);
        const QRect fifth = inkOfStatistic(five, 4, size);
        // An empty rectangle would mean that nothing was drawn, and its edges would make the
        // comparisons below meaningless.
        ASSERT_FALSE(third.isEmpty());
        ASSERT_FALSE(fifth.isEmpty());
        EXPECT_LT(fifth.right(), middle) << "the fifth stands in the left column";
        // Ink is compared, not text positions, and glyphs begin at slightly different distances
        // from their origin, hence a few pixels of tolerance.
        EXPECT_NEAR(third.left(), fifth.left(), 3) << "both start at the margin";
        EXPECT_GT(fifth.top(), third.bottom()) << "one row below the third";

        // Index 5 joins the row that the fifth has already opened, so its height can be compared
        // with the fifth measured on the card of five.
        const QRect sixth = inkOfStatistic(sampleCard(6), 5, size);
        ASSERT_FALSE(sixth.isEmpty());
        EXPECT_GE(sixth.left(), middle) << "the sixth stands in the right column";
        EXPECT_NEAR(sixth.top(), fifth.top(), 4) << "at the fifth's height";
    }
}

// The rectangle of the pixels a line of the layout inks, drawn alone where the layout puts it.
QRect inkOf(const PrintCardLayout::Line& line, QSize card)
{
    // On a transparent picture the alpha channel alone tells ink from background, down to the
    // faintest antialiased edge pixel.
    QImage image(card, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block, so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(line.font);
        painter.setPen(Qt::white);
        // Drawn from a point, the text has its baseline there and is neither wrapped nor clipped
        // to the line's box, so ink outside the box is seen as well.
        painter.drawText(line.baseline, line.text);
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        // The format stores one 32-bit value per pixel, which is what allows a row to be read as
        // QRgb.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

TEST(PrintCardExporter, NoLineOfAFullCardTouchesAnotherAtEitherSize)
{
    test::ensureDrawingApplication(); // fonts
    // Seven statistics fill every row and leave one over, which the layout must drop.
    PrintCard card = sampleCard(7);
    // Accented capitals and descenders: the tallest and deepest a line gets.
    card.title = QStringLiteral("Équerre de fixation gauche — Ågé");
    card.statistics[0].label = QStringLiteral("Durée");
    card.statistics[1].value = QStringLiteral("12,4 m · 37 g · PLA gris clair (jpqy)");
    // Far wider than half a card. As the fifth statistic it stands left of the sixth, and would
    // run into it if the layout did not keep it within its column.
    card.statistics[4].value = QString(60, QLatin1Char('W'));
    for (const PrintCard::Size size : allPrintCardSizes) {
        SCOPED_TRACE(toString(size));
        const PixelSize pixels = pixelSize(size);
        const QSize frame(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
        const PrintCardLayout layout = PrintCardLayout::of(card, pixels);
        // Later loops pair lines by index, so a wrong count ends the test here. A label and a
        // value for each of six statistics make the 12.
        ASSERT_EQ(layout.lines.size(), 2u + 12u + 1u) << "title, subtitle, six figures of two lines, footer";
        const double panelTop = frame.height() - layout.panelHeight;
        const double scale = layoutScale(size);

        std::vector<QRect> inks;
        for (const PrintCardLayout::Line& line : layout.lines) {
            SCOPED_TRACE(line.text.toStdString());
            // Distances from the rule grow with the layout: 2 pixels on the square card, 1.8 on
            // the portrait one.
            EXPECT_GE(line.box.top(), panelTop + 2.0 * scale) << "clear of the panel's rule";
            EXPECT_LE(line.box.bottom(), frame.height()) << "on the card";
            // Kept in the order of the lines, so inks[i] always belongs to layout.lines[i] in the
            // comparison of pairs.
            inks.push_back(inkOf(line, frame));
            EXPECT_GT(inks.back().top(), panelTop + scale + 1.0) << "no ink on or above the rule";
        }
        // Starting j after i visits each pair once and never compares a line with itself. Both
        // tests are needed: the box is the room the layout reserves, while the ink is what the
        // glyphs really cover and could reach beyond it.
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            for (std::size_t j = i + 1; j < layout.lines.size(); ++j) {
                SCOPED_TRACE(testing::Message()
                             << layout.lines[i].text.toStdString() << " | " << layout.lines[j].text.toStdString());
                EXPECT_FALSE(layout.lines[i].box.intersects(layout.lines[j].box)) << "the rooms of the lines";
                // Two pixels of air at least between the inks of any two lines.
                EXPECT_FALSE(inks[i].adjusted(-2, -2, 2, 2).intersects(inks[j])) << "the inked pixels";
            }
        }
    }
}

TEST(PrintCardExporter, LabelsAreUpperCasedAccentsIncluded)
{
    PrintCard lower = sampleCard(1);
    // The accented letters matter: a conversion of plain ASCII letters would leave each é small
    // and the two drawings would differ.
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
    // With the footer gone too, the lowest ink belongs to the statistics, and comparing the
    // bottoms of two drawings shows how far the rows moved.
    statisticsOnly.footer.clear();
    PrintCard nothing;

    // The card with only its panel is the reference: what differs from it is text, not panel or
    // background.
    const QImage empty = drawn(nothing);
    const int statisticsTop = differences(empty, drawn(statisticsOnly)).top();
    PrintCard withSubtitle = statisticsOnly;
    withSubtitle.subtitle = full.subtitle;
    EXPECT_GT(differences(empty, drawn(withSubtitle)).bottom(), statisticsTop) << "a subtitle pushes the rows down";
    PrintCard withTitle = withSubtitle;
    withTitle.title = full.title;
    const QRect titled = differences(empty, drawn(withTitle));
    const QRect untitled = differences(empty, drawn(withSubtitle));
    // Both cards end with the same two statistics, so a lower last inked pixel means that the
    // title moved the rows.
    EXPECT_GT(titled.bottom(), untitled.bottom()) << "a title pushes the subtitle and the rows down";
}

TEST(PrintCardExporter, TextWiderThanTheCardIsCutAtItsEdge)
{
    PrintCard card;
    // Eighty wide letters cannot fit in 1080 pixels at the size of a title.
    card.title = QString(80, QLatin1Char('W'));
    const QImage image = drawn(card, PrintCard::Size::portrait);
    EXPECT_EQ(image.size(), QSize(1080, 1350));
    const QRect title = differences(drawn(PrintCard{}, PrintCard::Size::portrait), image);
    // right() is the last column inside the rectangle, so 1079 is the last of the 1080 columns:
    // the text runs through the right margin up to the edge.
    EXPECT_EQ(title.right(), 1079);
    // 52 × 0.9 = 46.8, rounded to 47; the tolerance covers the space before the first glyph's ink.
    EXPECT_NEAR(title.left(), 47, 3) << "the margin is 52 px × 0.9";
}

TEST(PrintCardExporter, PngFilesReplaceWholeAndFailuresLeaveNothing)
{
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    const QImage card = drawn(sampleCard(3));

    const auto destination = root / "card.png";
    {
        // The block closes the file, so its bytes are on disk before the card replaces it. They
        // are not a PNG, so reading a picture back proves the replacement.
        QFile old(QString::fromStdString(destination.string()));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older card");
    }
    PrintCardExporter::writePng(card, destination);
    // A PNG may be read into another pixel format, so it is brought to the card's own format
    // before the two are compared.
    EXPECT_EQ(QImage(QString::fromStdString(destination.string())).convertToFormat(QImage::Format_RGB32), card);

    try {
        // The folder "missing" is not created by the test, and the listing at the end shows that
        // the exporter did not create it either.
        PrintCardExporter::writePng(card, root / "missing" / "card.png");
        ADD_FAILURE() << "a folder that does not exist cannot take the card";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), ExportError::Code::writerSetupFailed);
        ASSERT_TRUE(error.fileFailure().has_value());
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::folderMissing);
    }
    // Hidden entries are listed as well, so a temporary file left by either write would show up.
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
        // The limit exists only inside the try block. It is destroyed before the handler runs, so
        // the later writes in this test are not made under it.
        const test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        PrintCardExporter::writePng(card, destination);
        ADD_FAILURE() << "a card larger than the disk takes was written";
    } catch (const ExportError& error) {
        // The failure comes while bytes are being written, hence writerFailed. A missing folder or
        // a read-only disk is found earlier and gives writerSetupFailed.
        EXPECT_EQ(error.code(), ExportError::Code::writerFailed);
        ASSERT_TRUE(error.fileFailure().has_value());
        EXPECT_EQ(error.fileFailure()->code(), FileWriteError::Code::fileTooLarge);
    }
    QFile kept(QString::fromStdString(destination.string()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("card.png")});

    // A disk of 64 KiB shows the real conditions, full and read-only. Where it cannot be mounted
    // the rest is skipped, but failures recorded above still count.
    const auto disk = test::ScratchDisk::mount(64 * 1024);
    if (!disk)
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const auto onDisk = disk->root() / "card.png";
    // A card without texts is mostly flat colour and compresses to a small file, so it fits on the
    // little disk as the earlier card.
    PrintCardExporter::writePng(drawn(PrintCard{}), onDisk);
    const auto written = std::filesystem::file_size(onDisk);
    // Filled only after the earlier card is written, so the next write finds no room for a second
    // file beside it.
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
    // Requested before the call, so the result does not depend on how fast the scene is built.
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
        // The cases only point to their jobs; the loaded job and the empty one are both declared
        // before the table and outlive it.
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
            // This code stands for a machine without a usable OpenGL context, which skips the
            // test. Any other error is thrown on and fails it.
            if (error.code() == ExportError::Code::metalUnavailable)
                STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
            throw;
        }
        const QImage written(QString::fromStdString(destination.string()));
        const PixelSize pixels = pixelSize(c.size);
        EXPECT_EQ(written.size(), QSize(static_cast<int>(pixels.width), static_cast<int>(pixels.height)));
        // Only the part above the panel is searched, rows 0 to 839 or 0 to 944, since the panel's
        // texts would count as a drawing even if the print were missing.
        EXPECT_TRUE(test::hasDrawing(written.copy(0, 0, written.width(), written.height() * 7 / 10)))
            << "the snapshot above the panel";
        test::keepPicture(written, QStringLiteral("GcodeExport"), QString::fromLatin1(c.name));
    }
}

} // namespace
} // namespace stratavue
