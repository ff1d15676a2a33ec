/*
 * Tests the sheet that asks for a layer number, first its parsing and then the dialog around it.
 * The user types a number counted from 1, and layerIndex turns it into an index counted from 0, or
 * into nothing when the entry is no valid layer. The dialog cases type into the field with
 * simulated keys and watch the callback, the visibility and the dialog result. Confirming must
 * call back once with the index, and cancelling must not call back at all.
 */
#include "Stratavue/Documents/GoToLayerSheet.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace stratavue;

TEST(GoToLayerSheet, ParsesWhatTheUserTyped)
{
    struct Case {
        const char* name;
        QString text;
        std::int64_t layerCount;
        std::optional<std::int64_t> index;
    };
    // An accepted number comes back one lower: 120 of 120 gives 119. Blanks, tabs and no-break
    // spaces around it are dropped, but a line end is refused. The smallest 64-bit value must be
    // turned down before 1 is taken off, as that would overflow. With a count of 0 the upper limit
    // is still 1, so 1 gives index 0 and 2 gives nothing.
    const std::vector<Case> cases = {
        {"empty", QString(), 120, std::nullopt},
        {"spaces only", QStringLiteral("   "), 120, std::nullopt},
        {"first layer", QStringLiteral("1"), 120, 0},
        {"last layer", QStringLiteral("120"), 120, 119},
        {"spaces around", QStringLiteral("  42 "), 120, 41},
        {"tabs and a no-break space around", QStringLiteral("\t42\u00a0"), 120, 41},
        {"leading plus", QStringLiteral("+7"), 120, 6},
        {"zero", QStringLiteral("0"), 120, std::nullopt},
        {"past the last layer", QStringLiteral("121"), 120, std::nullopt},
        {"negative", QStringLiteral("-3"), 120, std::nullopt},
        {"decimal fraction", QStringLiteral("4.5"), 120, std::nullopt},
        {"digits then a letter", QStringLiteral("12a"), 120, std::nullopt},
        {"sign alone", QStringLiteral("+"), 120, std::nullopt},
        {"two signs", QStringLiteral("+-3"), 120, std::nullopt},
        {"space inside", QStringLiteral("1 2"), 120, std::nullopt},
        {"line end around", QStringLiteral("12\n"), 120, std::nullopt},
        {"beyond 64 bits", QStringLiteral("99999999999999999999"), 120, std::nullopt},
        {"largest 64-bit value", QStringLiteral("9223372036854775807"), 120, std::nullopt},
        {"smallest 64-bit value", QStringLiteral("-9223372036854775808"), 120, std::nullopt},
        {"arabic-indic digit", QStringLiteral("\u0661"), 120, std::nullopt},
        {"leading zeros", QStringLiteral("007"), 120, 6},
        {"no layers: 1 is accepted", QStringLiteral("1"), 0, 0},
        {"no layers: 2 is not", QStringLiteral("2"), 0, std::nullopt},
        {"huge layer count", QStringLiteral("9223372036854775807"), std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GoToLayerSheet::layerIndex(c.text, c.layerCount), c.index);
    }
}

TEST(GoToLayerSheet, ConfirmHandsTheIndexOverAndCloses)
{
    test::ensureApplication();
    // Keeping a list instead of the last value means a second call for one Return would show up.
    std::vector<std::int64_t> chosen;
    GoToLayerSheet sheet(120, [&](std::int64_t index) { chosen.push_back(index); });
    sheet.show();
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("layerRange"))->text(), QStringLiteral("De 1 à 120"));

    // Return on an invalid entry does nothing and the sheet stays.
    QTest::keyClicks(sheet.field(), QStringLiteral("abc"));
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(sheet.isVisible());

    // Without this the keys would be added to the old entry and make "abc42", which is not a
    // number.
    sheet.field()->clear();
    QTest::keyClicks(sheet.field(), QStringLiteral("42"));
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<std::int64_t>{41});
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(GoToLayerSheet, CancelClosesWithoutMoving)
{
    test::ensureApplication();
    // Each way out gets a fresh sheet and counter, so the second pass can't inherit a closed
    // dialog from the first.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "button");
        int calls = 0;
        GoToLayerSheet sheet(120, [&](std::int64_t) { ++calls; });
        sheet.show();
        // A valid entry comes first, so zero calls means that cancelling dropped a usable layer,
        // not that there was none to hand over.
        QTest::keyClicks(sheet.field(), QStringLiteral("5"));
        if (escape)
            QTest::keyClick(sheet.field(), Qt::Key_Escape);
        else
            sheet.cancelButton()->click();
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
}
