#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"

#include "tests/support/TestApplication.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace stratavue {

namespace {

// One channel of a colour as 0…255, to compare colours within a rounding step.
bool closeTo(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

} // namespace

// A symbol in the solid tone looks like the tone painted over the window, on light and dark themes.
TEST(ToneRole, SolidToneIsTheTonePaintedOverTheWindow)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        QColor window;
        QColor text;
    };
    for (const Case& c : {Case{"light", QColor(0xef, 0xef, 0xef), Qt::black},
                          Case{"dark", QColor(0x2a, 0x2a, 0x2e), QColor(0xf0, 0xf0, 0xf0)}}) {
        SCOPED_TRACE(c.name);
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        palette.setColor(QPalette::WindowText, c.text);
        for (const ToneRole role : {ToneRole::secondary, ToneRole::tertiary, ToneRole::hairline, ToneRole::fill}) {
            QImage painted(1, 1, QImage::Format_ARGB32);
            painted.fill(c.window);
            QPainter(&painted).fillRect(painted.rect(), tone(role, palette));
            const QColor solid = solidTone(role, palette);
            EXPECT_EQ(solid.alpha(), 255);
            EXPECT_TRUE(closeTo(painted.pixelColor(0, 0), solid))
                << painted.pixelColor(0, 0).name().toStdString() << " vs " << solid.name().toStdString();
        }
    }
}

// Fonts set in pixels stay in pixels; no role makes a font too small to read; titles are semibold
// while the other roles keep the weight they are given.
TEST(TextRole, FontsKeepTheirUnitAndStayLegible)
{
    test::ensureApplication();
    QFont points;
    points.setPointSizeF(6.0);
    points.setWeight(QFont::Bold);
    const QFont caption = textFont(TextRole::caption, points);
    EXPECT_DOUBLE_EQ(caption.pointSizeF(), 7.0);
    EXPECT_EQ(caption.weight(), QFont::Bold);

    QFont pixels;
    pixels.setPixelSize(20);
    const QFont title = textFont(TextRole::title, pixels);
    EXPECT_EQ(title.pixelSize(), 25);
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    pixels.setPixelSize(8);
    EXPECT_EQ(textFont(TextRole::caption, pixels).pixelSize(), 8);

    EXPECT_EQ(textFont(TextRole::callout, points, QFont::Medium).weight(), QFont::Medium);
}

} // namespace stratavue
