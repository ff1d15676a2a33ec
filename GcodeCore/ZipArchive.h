#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

// A read-only ZIP container over bytes the caller keeps alive: lists the central directory
// and extracts stored or DEFLATE entries, ZIP64 archives included. A damaged archive fails with
// ParseError::corruptArchive, one beyond the limits below with ParseError::archiveLimit, each with
// a reason word. Not thread-safe (it counts the bytes it has extracted).
class ZipArchive {
public:
    struct Entry {
        std::string name; // UTF-8, invalid bytes replaced
        std::uint16_t compressionMethod = 0;
        std::int64_t compressedSize = 0;
        std::int64_t uncompressedSize = 0;
        std::int64_t localHeaderOffset = 0;
        std::uint32_t crc32 = 0; // of the uncompressed bytes, from the central directory
        bool isEncrypted = false;

        bool operator==(const Entry&) const = default;
    };

    static constexpr std::size_t maximumEntryCount = 4'096;
    static constexpr std::size_t maximumNameLength = 512;
    static constexpr std::int64_t maximumEntrySize = 629'145'600; // 600 MiB
    // Most bytes all extractions of one archive may produce together ("archiveTooLarge").
    static constexpr std::int64_t maximumExtractedBytes = std::int64_t(1) << 30;

    // Whether the bytes begin with a ZIP local file header's signature ("PK\x03\x04").
    [[nodiscard]] static bool hasSignature(std::span<const std::byte> bytes);

    // Reads the end record and the central directory; the data is referenced, not copied.
    // Extractions together may produce at most `extractionBudget` bytes.
    explicit ZipArchive(std::span<const std::byte> data, std::int64_t extractionBudget = maximumExtractedBytes);

    std::span<const std::byte> data() const { return data_; }
    // In central-directory order.
    const std::vector<Entry>& entries() const { return entries_; }
    // Entries whose lower-cased name ends with the lower-case suffix, ordered by name with
    // digit runs compared as numbers ("plate_2" before "plate_10"); ties keep directory order.
    [[nodiscard]] std::vector<Entry> entries(std::string_view lowercaseSuffix) const;
    // The uncompressed bytes of one entry. A failure leaves the archive usable. Every byte
    // inflated counts against the extraction budget, those of an entry that then fails too.
    // Throws Cancelled once `stop` is requested (checked while the entry inflates).
    [[nodiscard]] std::vector<std::byte> data(const Entry& entry, std::stop_token stop = {});

    // Raw DEFLATE decoding into exactly expectedSize bytes (none from no input); a stream that
    // ends before them fails ("inflateFailed"), one that goes on after them too
    // ("entryLongerThanDeclared"). The buffer grows with the output, so a declared size never
    // decides an allocation alone.
    // Throws Cancelled once `stop` is requested, checked between steps of at most 16 MiB.
    // `inflatedBytes`, when given, grows with every byte produced, also when the stream fails.
    [[nodiscard]] static std::vector<std::byte> inflate(std::span<const std::byte> input, std::int64_t expectedSize,
                                                        std::stop_token stop = {},
                                                        std::int64_t* inflatedBytes = nullptr);

    // Name order with numeric digit runs, case-sensitive, byte-wise otherwise.
    static bool numericNameLess(std::string_view left, std::string_view right);

private:
    std::span<const std::byte> data_;
    std::vector<Entry> entries_;
    std::int64_t extractionBudget_;
    std::int64_t extractedBytes_ = 0;
};

} // namespace stratavue
