/*
 * Feeds argument lists to ThumbnailerArguments::parse and checks which of its two results comes
 * back: the parsed paths and optional size, or a one-line reason. A second table checks how a size
 * becomes the dimensions of the picture, and a last test pins the French layer count text. The
 * tables need no files, since the paths in them are only compared as text.
 */
#include "StratavueQuickLook/PreviewTexts.h"
#include "StratavueQuickLook/ThumbnailerArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stratavue;

TEST(ThumbnailerArguments, AcceptsOnlyTheDocumentedForm)
{
    struct Case {
        const char* name;
        std::vector<std::string_view> arguments;
        std::optional<ThumbnailerArguments> expected;
    };
    const Case cases[] = {
        {"size, input, output", {"-s", "256", "/in/part.gcode", "/out/t.png"}, {{"/in/part.gcode", "/out/t.png", 256}}},
        {"input and output", {"part.gcode", "t.png"}, {{"part.gcode", "t.png", std::nullopt}}},
        {"paths with spaces and shell signs stay as given",
         {"-s", "128", "/in/a b;$(x).stl", "/out/`c`.png"},
         {{"/in/a b;$(x).stl", "/out/`c`.png", 128}}},
        {"the largest size", {"-s", "4096", "a", "b"}, {{"a", "b", 4096}}},
        {"nothing", {}, std::nullopt},
        {"no output", {"part.gcode"}, std::nullopt},
        {"a size without files", {"-s", "256", "part.gcode"}, std::nullopt},
        {"one file too many", {"a", "b", "c"}, std::nullopt},
        {"size zero", {"-s", "0", "a", "b"}, std::nullopt},
        {"negative size", {"-s", "-5", "a", "b"}, std::nullopt},
        {"size beyond the largest", {"-s", "4097", "a", "b"}, std::nullopt},
        {"size with a unit", {"-s", "256px", "a", "b"}, std::nullopt},
        {"size with a sign", {"-s", "+256", "a", "b"}, std::nullopt},
        {"size not a number", {"-s", "large", "a", "b"}, std::nullopt},
        {"size after the files", {"a", "b", "-s", "256"}, std::nullopt},
        {"another option", {"--size", "256", "a", "b"}, std::nullopt},
        {"an option in place of a file", {"-x", "b"}, std::nullopt},
        {"an empty path", {"", "b"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ThumbnailerArguments::parse(c.arguments);
        if (c.expected) {
            // The streamed std::get runs only when the assertion has failed, that is when the
            // string is the active alternative; on success it would throw.
            ASSERT_TRUE(std::holds_alternative<ThumbnailerArguments>(parsed)) << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<ThumbnailerArguments>(parsed), *c.expected);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
            const std::string& reason = std::get<std::string>(parsed);
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(ThumbnailerArguments, TheLongerSideIsTheSizeAsked)
{
    struct Case {
        const char* name;
        std::optional<int> size;
        QSize picture;
    };
    // The canvas is 900 by 760, so the height is size * 760 / 900 to the nearest integer: 128
    // gives 108.09 and thus 108, 1024 gives 864.7 and thus 865, and 1 gives 0.84, which must not
    // become zero.
    const Case cases[] = {
        {"no size: the whole canvas", std::nullopt, {900, 760}},
        {"normal", 128, {128, 108}},
        {"large", 256, {256, 216}},
        {"x-large, rounded", 512, {512, 432}},
        {"xx-large, rounded up", 1024, {1024, 865}},
        {"one pixel", 1, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // macro arguments.
        EXPECT_EQ((ThumbnailerArguments{"a", "b", c.size}.pictureSize()), c.picture);
    }
}

TEST(PreviewTexts, LayerCountIsFrench) { EXPECT_EQ(PreviewTexts::layerCount(240), QStringLiteral("240 couches")); }
