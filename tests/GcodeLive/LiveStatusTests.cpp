/*
 * Pins down the value types that carry a printer's state and its errors, without any network. The
 * LiveStatus tests build a status from raw values and check what the constructor made of them:
 * numbers brought into range, long names shortened from the front. The rest fix the texts of the
 * states, what a default status equals, and how errors are named and compared. Most tests walk a
 * table of cases, and SCOPED_TRACE names the failing row.
 */
#include "GcodeLive/LiveError.h"
#include "GcodeLive/LiveStatus.h"
#include "tests/GcodeLive/LiveTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace stratavue {
namespace {

TEST(LiveStatus, KeepsEveryFieldWithinItsRange)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::optional<double> progress;
        std::optional<std::int64_t> bytes;
        std::optional<double> expectedProgress;
        std::optional<std::int64_t> expectedBytes;
    };
    // Progress is held to 0 through 1 and byte counts to 0 and above, so 1.7 becomes 1.0 and -5
    // becomes 0. A value that is not finite becomes 0.0, and that includes plus infinity, which is
    // not treated as a large number and cut to 1.0. An absent value stays absent and does not turn
    // into zero.
    const Case cases[]{
        {"inside the range", 0.37, 1200, 0.37, 1200},
        {"above one", 1.7, 0, 1.0, 0},
        {"below zero", -0.2, -5, 0.0, 0},
        {"negative zero", -0.0, std::nullopt, 0.0, std::nullopt},
        {"not a number", notANumber, std::nullopt, 0.0, std::nullopt},
        {"infinite", infinity, std::nullopt, 0.0, std::nullopt},
        {"minus infinity", -infinity, std::nullopt, 0.0, std::nullopt},
        {"absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"largest count", 1.0, std::numeric_limits<std::int64_t>::max(), 1.0, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveStatus status(LiveStatus::State::printing, QStringLiteral("benchy.gcode"), c.progress, c.bytes,
                                c.bytes);
        EXPECT_EQ(status.progress(), c.expectedProgress);
        EXPECT_EQ(status.bytePosition(), c.expectedBytes);
        EXPECT_EQ(status.fileSize(), c.expectedBytes);
        // -0.0 compares equal to 0.0, so the comparison above cannot tell them apart; the sign bit
        // can.
        if (status.progress()) {
            EXPECT_FALSE(std::signbit(*status.progress()));
        }
        // A clamped status equals one made with the clamped values.
        EXPECT_EQ(status, LiveStatus(LiveStatus::State::printing, QStringLiteral("benchy.gcode"), c.expectedProgress,
                                     c.expectedBytes, c.expectedBytes));
    }
}

TEST(LiveStatus, KeepsTheEndOfAnOverlongFileName)
{
    const QString tail = QStringLiteral("/cube.gcode");
    struct Case {
        const char* name;
        QString reported;
        QString kept;
    };
    // The tail is 11 characters, so this name is exactly as long as allowed and must come through
    // unchanged.
    const QString atTheLimit = QString(LiveStatus::maximumFileNameLength - tail.size(), QLatin1Char('d')) + tail;
    // One character to a reader, but two UTF-16 units (a surrogate pair) in a QString, whose size
    // counts units.
    const QString emoji = QStringLiteral("\U0001F600");
    // In the last case a plain cut would start on the second half of a pair. With a limit of 10,
    // the last 10 units are the x and 9 units of emoji; dropping the stray half leaves 4 emoji,
    // which is 10 / 2 - 1, and the x. The formula relies on the limit being even.
    const Case cases[]{
        {"a path within the limit", atTheLimit, atTheLimit},
        {"a huge name keeps its end", QString(900000, QLatin1Char('x')) + tail,
         QString(LiveStatus::maximumFileNameLength - tail.size(), QLatin1Char('x')) + tail},
        // Cutting between the two halves of a character would leave half a character.
        {"never half a character", emoji.repeated(LiveStatus::maximumFileNameLength) + QLatin1Char('x'),
         emoji.repeated(LiveStatus::maximumFileNameLength / 2 - 1) + QLatin1Char('x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveStatus status(LiveStatus::State::printing, c.reported, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(status.fileName().has_value());
        // At most, not exactly: the emoji case ends up one unit short of the limit.
        EXPECT_LE(status.fileName()->size(), LiveStatus::maximumFileNameLength);
        EXPECT_EQ(*status.fileName(), c.kept);
        EXPECT_FALSE(status.fileName()->front().isLowSurrogate());
    }
}

TEST(LiveStatus, StatesHaveExactRawTexts)
{
    struct Case {
        const char* text;
        std::optional<LiveStatus::State> expected;
    };
    // Matching is case-sensitive, and "standby", which is Moonraker's own word for idle, is not a
    // state text here.
    const Case cases[]{
        {"idle", LiveStatus::State::idle},
        {"printing", LiveStatus::State::printing},
        {"paused", LiveStatus::State::paused},
        {"complete", LiveStatus::State::complete},
        {"error", LiveStatus::State::error},
        {"firmwareStarting", LiveStatus::State::firmwareStarting},
        {"Printing", std::nullopt},
        {"PAUSED", std::nullopt},
        {"standby", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto state = liveStateFromString(c.text);
        EXPECT_EQ(state, c.expected);
        // A text that reads as a state must be written back the same, so the two conversions
        // cannot drift apart.
        if (state) {
            EXPECT_EQ(toString(*state), c.text);
        }
    }
}

TEST(LiveStatus, DefaultIsIdleWithNothingReported)
{
    EXPECT_EQ(LiveStatus(),
              LiveStatus(LiveStatus::State::idle, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    // A file name reported as empty is not the same as no file name reported.
    EXPECT_NE(LiveStatus(), LiveStatus(LiveStatus::State::idle, QString(), std::nullopt, std::nullopt, std::nullopt));
}

TEST(LiveError, CodesNamesAndEquality)
{
    EXPECT_EQ(LiveError::invalidHost().codeName(), "invalidHost");
    EXPECT_EQ(LiveError::httpStatus(404).codeName(), "httpStatus");
    EXPECT_EQ(LiveError::malformedResponse().codeName(), "malformedResponse");
    EXPECT_EQ(LiveError::httpStatus(404).statusCode(), 404);
    EXPECT_STREQ(LiveError::httpStatus(401).what(), "httpStatus 401");

    // The status code takes part in equality, so two httpStatus errors differ when their codes do.
    EXPECT_EQ(LiveError::httpStatus(404), LiveError::httpStatus(404));
    EXPECT_NE(LiveError::httpStatus(404), LiveError::httpStatus(500));
    EXPECT_NE(LiveError::invalidHost(), LiveError::malformedResponse());
}

} // namespace
} // namespace stratavue
