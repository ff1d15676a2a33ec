/*
 * Builds ZIP archives in memory, whole ones and ones with a chosen defect, and checks what
 * ZipArchive reads from them or which ParseError it throws. Opening and extracting are tested
 * apart, because the constructor reads the directory while an entry's size limit, local header,
 * compression method and CRC-32 show only once its data is asked for. The helpers below turn an
 * outcome into a short string, so a table of cases can hold successes, damage and limits side by
 * side. Entries read through one ZipArchive share its extraction budget, so the order of reads
 * matters in the budget tests.
 */
#include "GcodeCore/ParseError.h"
#include "GcodeCore/ZipArchive.h"

#include "tests/GcodeCore/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// Gives the thrown reason as text, or "(no failure)" when the action returns, so a table can
// expect success with the same comparison. Exceptions other than ParseError are not caught and
// fail the test through GoogleTest.
std::string failureReason(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ParseError& error) {
        // Damage and limits are told apart: a limit's reason reads "limit: <reason>".
        if (error.code() == ParseError::Code::archiveLimit) {
            return "limit: " + error.reason();
        }
        // EXPECT rather than ASSERT: the check is recorded and the reason is still returned, which
        // ASSERT could not do in a function with a return value.
        EXPECT_EQ(error.code(), ParseError::Code::corruptArchive);
        return error.reason();
    }
    return "(no failure)";
}

// Constructs the archive and reads no entry, so the reason can come only from opening it.
std::string openFailure(const std::vector<std::byte>& bytes)
{
    return failureReason([&] { ZipArchive archive(bytes); });
}

// Opens the archive and reads its entries in order, all against one budget. The first failure ends
// the loop, and a failure to open is reported the same way, so callers use archives known to open.
std::string extractFailure(const std::vector<std::byte>& bytes, std::int64_t budget = ZipArchive::maximumExtractedBytes)
{
    return failureReason([&] {
        ZipArchive archive(bytes, budget);
        for (const auto& entry : archive.entries()) {
            (void)archive.data(entry);
        }
    });
}

// Keeps the order of the entries, which the sorting test relies on.
std::vector<std::string> names(const std::vector<ZipArchive::Entry>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.name);
    }
    return result;
}

} // namespace

TEST(ZipArchive, ReadsStoredDeflatedAndDescribedEntries)
{
    // The run of 5,000 equal bytes makes the text compress well; the check below that the
    // compressed size is the smaller one depends on it.
    const std::string gcode = "G1 X1 Y2\nG1 X3 Y4\n" + std::string(5000, ';');
    const auto bytes = buildArchive({
        {.name = "stored.txt", .content = "plain", .method = 0},
        {.name = "Metadata/plate_1.gcode", .content = gcode},
        {.name = "described.gcode", .content = gcode, .dataDescriptor = true},
        {.name = "empty.txt", .content = ""},
    });
    ZipArchive archive(bytes);
    ASSERT_EQ(archive.entries().size(), 4u);
    // 8 is ZIP's number for deflate, which the builder uses here as the entry names no method.
    EXPECT_EQ(archive.entries()[1].compressionMethod, 8);
    EXPECT_EQ(archive.entries()[1].uncompressedSize, std::int64_t(gcode.size()));
    EXPECT_LT(archive.entries()[1].compressedSize, archive.entries()[1].uncompressedSize);
    EXPECT_EQ(textOf(archive.data(archive.entries()[0])), "plain");
    EXPECT_EQ(textOf(archive.data(archive.entries()[1])), gcode);
    EXPECT_EQ(textOf(archive.data(archive.entries()[2])), gcode);
    EXPECT_TRUE(archive.data(archive.entries()[3]).empty());
}

TEST(ZipArchive, OpeningFailures)
{
    // One entry over the limit. The oversized archive must be built before pop_back leaves 4,096,
    // the highest count that opens. The entries all share the name "e", so opening must also
    // accept duplicate names.
    std::vector<ArchiveEntry> many(4'097, ArchiveEntry{.name = "e", .content = "", .method = 0});
    const auto tooMany = buildArchive(many);
    many.pop_back();
    EXPECT_EQ(openFailure(buildArchive(many)), "(no failure)");

    auto badSignature = buildArchive({{.name = "a.gcode", .content = "G1"}});
    // Counts back from the end: 22 bytes of end record, 46 of fixed directory header and 7 for the
    // name "a.gcode". That lands on the first byte of the directory entry's signature, which is
    // then cleared. A longer name or an archive comment would move the position.
    const auto directory = std::size_t(badSignature.size() - 22 - 46 - 7);
    badSignature[directory] = std::byte{0};

    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        std::string reason;
    };
    // Several cases stand in pairs on both sides of a boundary. An end record takes 22 bytes, so
    // 21 are too few and 22 zero bytes merely lack its signature. A comment's length is a 16-bit
    // field, so 65,535 bytes is the longest possible and 65,536 trailing bytes put the record out
    // of reach. Names pass at 512 bytes and fail at 513. The offset 0xFFFFFFFF is ZIP64's marker,
    // but without ZIP64 records it counts as a plain offset past the end.
    const Case cases[] = {
        {"21 bytes", std::vector<std::byte>(21), "tooSmall"},
        {"22 zero bytes", std::vector<std::byte>(22), "noEndRecord"},
        {"longest comment", buildArchive({{.name = "a", .content = "x"}}, {.comment = std::string(65'535, 'c')}),
         "(no failure)"},
        {"end record too far back", buildArchive({{.name = "a", .content = "x"}}, {.trailingBytes = 65'536}),
         "noEndRecord"},
        {"4,097 entries", tooMany, "limit: tooManyEntries"},
        {"directory past the end", buildArchive({{.name = "a", .content = "x"}}, {.directoryOffset = 1'000'000}),
         "badDirectoryBounds"},
        {"directory offset of ZIP64", buildArchive({{.name = "a", .content = "x"}}, {.directoryOffset = 0xFFFFFFFF}),
         "badDirectoryBounds"},
        {"more entries than the directory holds",
         buildArchive({{.name = "a", .content = "x"}}, {.declaredEntryCount = 2}), "badDirectoryEntry"},
        {"broken directory signature", badSignature, "badDirectoryEntry"},
        {"512-byte name", buildArchive({{.name = std::string(512, 'n'), .content = "x"}}), "(no failure)"},
        {"513-byte name", buildArchive({{.name = std::string(513, 'n'), .content = "x"}}), "limit: nameTooLong"},
        {"truncated archive",
         [] {
             auto bytes = buildArchive({{.name = "a.gcode", .content = std::string(100, 'x')}});
             // Cutting 30 bytes removes the whole 22-byte end record and the last 8 bytes before
             // it, so no signature is left to find.
             bytes.resize(bytes.size() - 30);
             return bytes;
         }(),
         "noEndRecord"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openFailure(c.bytes), c.reason);
    }
}

TEST(ZipArchive, ExtractionFailures)
{
    const std::string text(1000, 'g');
    const std::string deflated = rawDeflate(text);
    struct Case {
        const char* name;
        ArchiveEntry entry;
        std::string reason;
    };
    // 600 MiB is 629,145,600 bytes. One byte more is refused as a limit, while exactly that size
    // passes the limit and fails only because the stream yields 1,000 bytes. Likewise 1,001
    // declared for those 1,000 fails in inflating. Stored data is not compressed, so its two sizes
    // must agree: 3 bytes declared as 2 is damage.
    const Case cases[] = {
        {"encrypted", {.name = "a", .content = "x", .encrypted = true}, "encryptedEntry"},
        {"over 600 MiB",
         {.name = "a", .content = "x", .declaredUncompressedSize = 629'145'601},
         "limit: entryTooLarge"},
        {"local header elsewhere", {.name = "a", .content = "x", .localHeaderOffset = 5}, "badLocalHeader"},
        {"local header past the end", {.name = "a", .content = "x", .localHeaderOffset = 1'000'000}, "badLocalHeader"},
        {"data past the end", {.name = "a", .content = "x", .declaredCompressedSize = 100'000}, "truncatedEntry"},
        {"bzip2", {.name = "a", .content = "x", .method = 12}, "unsupportedMethod"},
        {"stored sizes differ",
         {.name = "a", .content = "xyz", .method = 0, .declaredUncompressedSize = 2},
         "storedSizeMismatch"},
        {"no deflate input",
         {.name = "a", .content = "", .declaredUncompressedSize = 10, .storedBytes = std::string()},
         "emptyDeflateStream"},
        {"stream shorter than declared",
         {.name = "a", .content = text, .declaredUncompressedSize = 1001},
         "inflateFailed"},
        {"stream cut short",
         {.name = "a", .content = text, .storedBytes = deflated.substr(0, deflated.size() / 2)},
         "inflateFailed"},
        {"not a deflate stream",
         {.name = "a", .content = text, .storedBytes = std::string(20, '\xFF')},
         "inflateFailed"},
        {"small stream declaring 600 MiB",
         {.name = "a", .content = text, .declaredUncompressedSize = 629'145'600},
         "inflateFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The archive holds this entry alone, so the reason cannot come from another one.
        EXPECT_EQ(extractFailure(buildArchive({c.entry})), c.reason);
    }
}

TEST(ZipArchive, DeflateEdgeCases)
{
    // An empty stream declared empty gives nothing; no input at all too.
    const auto zero = buildArchive({{.name = "a", .content = "", .declaredUncompressedSize = 0, .crc = 0}});
    ZipArchive archive(zero);
    EXPECT_TRUE(archive.data(archive.entries()[0]).empty());
    // No input is fine only because no output is declared; the same lack of input with 10 bytes
    // declared fails as "emptyDeflateStream" in ExtractionFailures.
    EXPECT_TRUE(ZipArchive::inflate({}, 0).empty());
    // Output far larger than the first buffer guess still inflates whole.
    const std::string large(3'000'000, 'z');
    // One repeated byte comes close to deflate's highest ratio, so the compressed size says little
    // about the room the output needs.
    EXPECT_EQ(textOf(ZipArchive::inflate(byteVectorOf(rawDeflate(large)), std::int64_t(large.size()))), large);
}

TEST(ZipArchive, ADeflateEntryEndsWhereItSays)
{
    // A stream that goes on after the declared size is not cut there, even when the CRC-32
    // declared is that of the bytes the size would keep.
    const auto crcOf = [](std::string_view text) {
        // Starts from 0, zlib's initial CRC-32 value, which is also the CRC-32 of no bytes at all.
        return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
    };
    // A stream holding "hello" that is flushed but never ends.
    const auto unended = [] {
        // The zeroed stream leaves zlib's allocator fields null, which deflateInit2 reads as a
        // request for its default allocator.
        z_stream stream{};
        // Negative window bits give raw deflate without zlib's header and trailer, the form ZIP
        // entries hold.
        deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::string text = "hello";
        std::string output(64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(text.data());
        stream.avail_in = uInt(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = uInt(output.size());
        // A sync flush writes out all pending input but no final block; Z_FINISH would end the
        // stream and defeat the case. The 64-byte buffer is ample for five letters, so one call is
        // enough.
        deflate(&stream, Z_SYNC_FLUSH);
        output.resize(stream.total_out);
        deflateEnd(&stream);
        return output;
    }();
    struct Case {
        const char* name;
        ArchiveEntry entry;
        std::string reason;
    };
    // "hello world" has 11 bytes: cut at the declared 5 it would be "hello", matching size and
    // CRC-32, so only the stream running on gives it away. A declared size of 0 is no shortcut
    // either: with CRC 0 it would pass as empty if the stream were not looked at. The last case
    // holds all of "hello" but never says it has ended, which fails although no byte is missing.
    const Case cases[] = {
        {"longer than declared",
         {.name = "a", .content = "hello world", .declaredUncompressedSize = 5, .crc = crcOf("hello")},
         "entryLongerThanDeclared"},
        {"longer, with the CRC-32 of it all",
         {.name = "a", .content = "hello world", .declaredUncompressedSize = 5},
         "entryLongerThanDeclared"},
        {"declared empty",
         {.name = "a", .content = "hello", .declaredUncompressedSize = 0, .crc = 0},
         "entryLongerThanDeclared"},
        {"a byte longer",
         {.name = "a",
          .content = std::string(70'000, 'g') + "!",
          .declaredUncompressedSize = 70'000,
          .crc = crcOf(std::string(70'000, 'g'))},
         "entryLongerThanDeclared"},
        {"no end of stream", {.name = "a", .content = "hello", .storedBytes = unended}, "inflateFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractFailure(buildArchive({c.entry})), c.reason);
    }
}

TEST(ZipArchive, WrongCRCFailsTheEntryOnly)
{
    const auto bytes = buildArchive({{.name = "plate_1.gcode", .content = "G1 X1\n", .crc = 0xDEADBEEF},
                                     {.name = "stored.gcode", .content = "G1 X2\n", .method = 0, .crc = 1},
                                     {.name = "whole.gcode", .content = "G1 X3\n"}});
    ZipArchive archive(bytes);
    // Entry 0 is deflated and entry 1 stored, so the CRC-32 is checked on both ways of reading.
    for (std::size_t i : {0u, 1u}) {
        SCOPED_TRACE(archive.entries()[i].name);
        try {
            (void)archive.data(archive.entries()[i]);
            // Reached only when data() returns instead of throwing.
            ADD_FAILURE() << "a wrong CRC-32 was read as whole";
        } catch (const ParseError& error) {
            EXPECT_EQ(error, ParseError::corruptArchive("crcMismatch"));
        }
    }
    // Read from the same archive object after both failures, so a bad entry must not spoil the
    // ones after it.
    EXPECT_EQ(textOf(archive.data(archive.entries()[2])), "G1 X3\n");
}

TEST(ZipArchive, ReadsZip64Archives)
{
    const std::string model = "<model unit=\"millimeter\"/>" + std::string(3000, ' ');
    const auto bytes = buildZip64Archive({
        {.name = "[Content_Types].xml", .content = "<Types/>", .method = 0},
        {.name = "3D/3dmodel.model", .content = model},
    });
    ZipArchive archive(bytes);
    ASSERT_EQ(archive.entries().size(), 2u);
    EXPECT_EQ(archive.entries()[1].name, "3D/3dmodel.model");
    EXPECT_EQ(archive.entries()[1].uncompressedSize, std::int64_t(model.size()));
    // The second entry's header lies behind the first entry, so an offset of 0 would mean the real
    // one was not picked up.
    EXPECT_GT(archive.entries()[1].localHeaderOffset, 0);
    EXPECT_EQ(textOf(archive.data(archive.entries()[0])), "<Types/>");
    EXPECT_EQ(textOf(archive.data(archive.entries()[1])), model);
}

TEST(ZipArchive, Zip64ArchivesKeepTheLimitsAndTellDamage)
{
    const std::vector<ArchiveEntry> one{{.name = "a.gcode", .content = "G1 X1\n"}};
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        std::string openReason;
        std::string extractReason;
    };
    // 100,000 entries do not fit the ordinary 16-bit count and 10 GiB does not fit a 32-bit size,
    // so both must come from the ZIP64 fields. The oversized entry still opens, since its limit
    // applies on extraction. An offset with all 64 bits set would wrap around if a record's length
    // were added to it, and must be rejected like any other offset past the end.
    const Case cases[] = {
        {"100,000 entries announced", buildZip64Archive(one, {.declaredEntryCount = 100'000}), "limit: tooManyEntries",
         ""},
        {"an entry announcing 10 GiB", buildZip64Archive(one, {.declaredUncompressedSize = std::uint64_t(10) << 30}),
         "(no failure)", "limit: entryTooLarge"},
        {"a locator pointing past the archive", buildZip64Archive(one, {.endRecordOffset = 1'000'000}),
         "badZip64EndRecord", ""},
        {"a locator pointing at no end record", buildZip64Archive(one, {.endRecordOffset = 0}), "badZip64EndRecord",
         ""},
        {"a locator's 64-bit offset", buildZip64Archive(one, {.endRecordOffset = ~std::uint64_t(0)}),
         "badZip64EndRecord", ""},
        {"an extra field without the offset", buildZip64Archive(one, {.shortExtraField = true}), "badDirectoryEntry",
         ""},
        {"more entries than the directory holds", buildZip64Archive(one, {.declaredEntryCount = 2}),
         "badDirectoryEntry", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openFailure(c.bytes), c.openReason);
        // An empty extractReason marks the archives that fail to open, which have no entry to
        // extract.
        if (!c.extractReason.empty()) {
            EXPECT_EQ(extractFailure(c.bytes), c.extractReason);
        }
    }
}

TEST(ZipArchive, FailedExtractionLeavesTheArchiveUsable)
{
    const auto bytes = buildArchive({{.name = "bad", .content = "x", .method = 12}, {.name = "good", .content = "ok"}});
    ZipArchive archive(bytes);
    // Method 12 is not supported; the failure must leave the archive able to read the next entry.
    EXPECT_THROW(archive.data(archive.entries()[0]), ParseError);
    EXPECT_EQ(textOf(archive.data(archive.entries()[1])), "ok");
}

TEST(ZipArchive, ExtractionBudgetCoversTheWholeArchive)
{
    // The budget counts bytes after inflating: 600 + 600 fits 1,200 exactly and exceeds 1,199 by
    // one. Counted by compressed size, the deflated entry would take far less and both budgets
    // would pass.
    const std::string content(600, 'a');
    const auto bytes =
        buildArchive({{.name = "one", .content = content}, {.name = "two", .content = content, .method = 0}});
    EXPECT_EQ(extractFailure(bytes, 1'200), "(no failure)");
    EXPECT_EQ(extractFailure(bytes, 1'199), "limit: archiveTooLarge");
}

TEST(ZipArchive, AFailedEntryCostsWhatItInflated)
{
    // The first entry inflates its 600 bytes and then fails; the second, whole, needs 600 more.
    const std::string content(600, 'a');
    // The true CRC-32 of the 600 bytes, so the entry declaring 900 is wrong in its size alone.
    const auto crcOfContent = std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(content.data()), uInt(600)));
    struct Case {
        const char* name;
        ArchiveEntry failing;
        const char* reason;
    };
    const Case cases[] = {
        {"a wrong CRC-32", {.name = "bad", .content = content, .crc = 0xDEADBEEF}, "crcMismatch"},
        {"a stored entry with a wrong CRC-32",
         {.name = "bad", .content = content, .method = 0, .crc = 0xDEADBEEF},
         "crcMismatch"},
        {"a stream shorter than its declared size",
         {.name = "bad", .content = content, .declaredUncompressedSize = 900, .crc = crcOfContent},
         "inflateFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = buildArchive({c.failing, {.name = "good", .content = content}});
        // After the failed entry's 600 bytes, 1,199 leaves 599, one too few for the good entry,
        // and 1,200 leaves exactly 600. In the case declaring 900 this also shows that the bytes
        // produced are charged: charging 900 would leave 300 and fail the good entry under both
        // budgets.
        for (const std::int64_t budget : {1'199, 1'200}) {
            // A fresh archive for each budget, as reading uses the budget up. The bad entry has to
            // be read first, or the good one would find the budget untouched.
            ZipArchive archive(bytes, budget);
            EXPECT_EQ(failureReason([&] { (void)archive.data(archive.entries()[0]); }), c.reason);
            EXPECT_EQ(failureReason([&] { (void)archive.data(archive.entries()[1]); }),
                      budget == 1'199 ? "limit: archiveTooLarge" : "(no failure)")
                << "budget " << budget;
        }
    }
}

TEST(ZipArchive, EntriesWithSuffixInNumericNameOrder)
{
    const auto bytes = buildArchive({{.name = "b.gcode", .content = "b"},
                                     {.name = "A.gcode", .content = "A"},
                                     {.name = "a10.gcode", .content = "10"},
                                     {.name = "a9.gcode", .content = "9"},
                                     {.name = "3D/3dmodel.model", .content = "m"},
                                     {.name = "X.GCODE", .content = "X"},
                                     {.name = "a09.gcode", .content = "09"}});
    ZipArchive archive(bytes);
    // The suffix matches whatever its case, as X.GCODE is found, yet capitals sort before small
    // letters. Digits compare as numbers, so a9 precedes a10. a9 and a09 have the same value, and
    // a9 comes first, as it also does in the archive.
    EXPECT_EQ(names(archive.entries(".gcode")),
              (std::vector<std::string>{"A.gcode", "X.GCODE", "a9.gcode", "a09.gcode", "a10.gcode", "b.gcode"}));
    EXPECT_EQ(names(archive.entries(".model")), std::vector<std::string>{"3D/3dmodel.model"});
    // As plain text "plate_10" would come first, since '1' is less than '2'; by number, 2 is less
    // than 10.
    EXPECT_TRUE(ZipArchive::numericNameLess("plate_2.gcode", "plate_10.gcode"));
    EXPECT_FALSE(ZipArchive::numericNameLess("plate_10.gcode", "plate_2.gcode"));
    EXPECT_TRUE(ZipArchive::numericNameLess("plate", "plate_1"));
}

TEST(ZipArchive, InvalidNameBytesAreReplaced)
{
    // A lone 0xE9 byte followed by '.' is not valid UTF-8. It becomes U+FFFD, the three bytes EF
    // BF BD, so the name grows by two bytes and the rest stays as it was.
    const auto bytes = buildArchive({{.name = "caf\xE9.gcode", .content = "x"}});
    ZipArchive archive(bytes);
    EXPECT_EQ(archive.entries()[0].name, "caf\xEF\xBF\xBD.gcode");
}

TEST(ZipArchive, Signature)
{
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        bool zip;
    };
    // All four bytes of a local file header's signature are needed, in exact case. An archive
    // without entries starts with the end record's signature instead and is not recognised.
    const Case cases[] = {
        {"local file header", byteVectorOf(std::string("PK\x03\x04rest", 8)), true},
        {"signature alone", byteVectorOf(std::string("PK\x03\x04", 4)), true},
        {"three bytes of it", byteVectorOf("PK\x03"), false},
        {"end record signature", byteVectorOf(std::string("PK\x05\x06", 4)), false},
        {"lower case", byteVectorOf(std::string("pk\x03\x04", 4)), false},
        {"G-code", byteVectorOf("G1 X1\n"), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZipArchive::hasSignature(c.bytes), c.zip);
    }
    EXPECT_TRUE(ZipArchive::hasSignature(buildArchive({{.name = "a.txt", .content = "a"}})));
}
