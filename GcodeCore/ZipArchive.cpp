/*
 * Reads a ZIP held in memory, starting from its back end: it finds the end record, lets a ZIP64
 * record replace its figures, and walks the central directory into a list of entries. Extraction
 * starts from such an entry, finds its bytes through the local header, copies or inflates them
 * with zlib, and compares the CRC-32 last. Sizes and checksum come from the directory; the local
 * header just tells how far to skip. Extractions of one archive share a running byte total that is
 * held against its budget. Broken structure ends in fail and exceeded limits in refuse, and both
 * throw.
 */
#include "GcodeCore/ZipArchive.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/HugePages.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/TextDecoding.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace stratavue {

namespace {

constexpr std::uint32_t endRecordSignature = 0x06054B50;
constexpr std::uint32_t directoryHeaderSignature = 0x02014B50;
constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::int64_t endRecordSize = 22;
// The record is 22 bytes and its trailing comment has a 16-bit length, so the signature cannot
// start further than this from the end of the data.
constexpr std::int64_t endRecordSearchSpan = 22 + 65'535;
constexpr std::int64_t directoryHeaderSize = 46;
constexpr std::int64_t localHeaderSize = 30;
// Most bytes one inflate step may produce: a stop request is seen at least this often.
constexpr std::size_t inflateStep = std::size_t(16) << 20;

// Fields are little-endian and may start at odd addresses, so they are put together byte by byte
// instead of through a cast pointer.
std::uint16_t readUInt16(const std::byte* at)
{
    return std::uint16_t(std::uint16_t(at[0]) | (std::uint16_t(at[1]) << 8));
}

std::uint32_t readUInt32(const std::byte* at)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot
    // reach a sign bit. The bytes 50 4B 05 06 give 0x06054B50.
    return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
           (std::uint32_t(at[3]) << 24);
}

[[noreturn]] void fail(const char* reason) { throw ParseError::corruptArchive(reason); }
// A sound archive that holds more than a reading takes.
[[noreturn]] void refuse(const char* limit) { throw ParseError::archiveLimit(limit); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Grows the buffer to `size` bytes, keeping its contents, with huge pages for large buffers.
void resizeBuffer(std::vector<std::byte>& buffer, std::size_t size)
{
    // The new memory is advised while it is still reserved and unwritten. The assign after it fits
    // the reserved capacity, so it cannot reallocate and lose the advised block.
    if (size > buffer.capacity()) {
        std::vector<std::byte> larger;
        larger.reserve(size);
        adviseHugePages(larger.data(), size);
        larger.assign(buffer.begin(), buffer.end());
        buffer.swap(larger);
    }
    buffer.resize(size);
}

// Adds the bytes an extraction produced to the archive's total when the extraction ends, whether
// it succeeded or failed: a damaged entry costs what it inflated like any other.
struct ExtractionCharge {
    // Refers to the archive's own counter, so the charge must not outlive the archive. Copying is
    // deleted because a second destructor would add the same bytes twice.
    std::int64_t& total;
    std::int64_t bytes = 0;
    explicit ExtractionCharge(std::int64_t& chargedTotal) : total(chargedTotal) {}
    ExtractionCharge(const ExtractionCharge&) = delete;
    ExtractionCharge& operator=(const ExtractionCharge&) = delete;
    ~ExtractionCharge() { total += bytes; }
};

std::uint64_t readUInt64(const std::byte* at)
{
    return std::uint64_t(readUInt32(at)) | (std::uint64_t(readUInt32(at + 4)) << 32);
}

// A 64-bit size or offset as the entry keeps it: beyond what any archive in memory holds, it
// only needs to stay too large.
std::int64_t clampedSize(std::uint64_t value) { return std::int64_t(std::min<std::uint64_t>(value, INT64_MAX)); }

constexpr std::uint32_t zip64EndRecordSignature = 0x06064B50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
constexpr std::int64_t zip64LocatorSize = 20;
constexpr std::int64_t zip64EndRecordSize = 56;
constexpr std::uint16_t zip64ExtraTag = 0x0001;

// Where the central directory is and how many entries it holds.
struct Directory {
    std::uint64_t entryCount = 0;
    std::uint64_t size = 0;
    std::uint64_t start = 0;
};

// The directory a ZIP64 archive declares: its locator stands just before the end record and points
// to the ZIP64 end record, whose counts and offsets replace the end record's. None without a locator.
std::optional<Directory> zip64Directory(std::span<const std::byte> data, std::int64_t endRecord)
{
    // With fewer than 20 bytes before the end record there is no room for a locator, and the
    // pointer below would fall before the data.
    if (endRecord < zip64LocatorSize) {
        return std::nullopt;
    }
    const std::byte* locator = data.data() + endRecord - zip64LocatorSize;
    if (readUInt32(locator) != zip64LocatorSignature) {
        return std::nullopt;
    }
    const std::uint64_t recordOffset = readUInt64(locator + 8);
    const auto recordLimit = std::uint64_t(endRecord - zip64LocatorSize);
    // Tested by subtraction because adding to an unchecked 64-bit offset could wrap. With the end
    // record at 100 the limit is 80: offset 24 leaves exactly 56 bytes and passes, 25 fails.
    if (recordOffset > recordLimit || recordLimit - recordOffset < std::uint64_t(zip64EndRecordSize)) {
        fail("badZip64EndRecord");
    }
    const std::byte* record = data.data() + recordOffset;
    if (readUInt32(record) != zip64EndRecordSignature) {
        fail("badZip64EndRecord");
    }
    return Directory{readUInt64(record + 32), readUInt64(record + 40), readUInt64(record + 48)};
}

// The ZIP64 extra field of a central-directory header holds, in this order, the uncompressed
// size, the compressed size and the local header's offset, each only where the header's own
// field is 0xFFFFFFFF.
void readZip64Sizes(std::span<const std::byte> extra, ZipArchive::Entry& entry)
{
    std::size_t at = 0;
    // The offset never passes the end of the field, since each length is checked before it is
    // added; otherwise this unsigned subtraction would wrap to a huge value.
    while (extra.size() - at >= 4) {
        const std::uint16_t tag = readUInt16(extra.data() + at);
        const std::size_t length = readUInt16(extra.data() + at + 2);
        at += 4;
        if (length > extra.size() - at) {
            break;
        }
        if (tag == zip64ExtraTag) {
            const std::byte* field = extra.data() + at;
            std::size_t left = length;
            // Consumes eight bytes only for a value that is escaped, so the order of the three
            // calls below decides which number goes where. If the offset alone is escaped, it is
            // read from the first eight bytes.
            const auto next = [&](std::int64_t& value) {
                if (value != 0xFFFFFFFF) {
                    return;
                }
                if (left < 8) {
                    fail("badDirectoryEntry");
                }
                // An oversized value becomes INT64_MAX instead of turning negative, so the later
                // range checks still reject it.
                value = clampedSize(readUInt64(field));
                field += 8;
                left -= 8;
            };
            next(entry.uncompressedSize);
            next(entry.compressedSize);
            next(entry.localHeaderOffset);
            return;
        }
        at += length;
    }
    fail("badDirectoryEntry"); // a size escaped to ZIP64 without its extra field
}

struct InflateStream {
    z_stream stream{};
    bool initialised = false;
    ~InflateStream()
    {
        // inflateEnd may run only after a successful inflateInit2. Being in a destructor, it also
        // frees zlib's state when decoding throws.
        if (initialised) {
            inflateEnd(&stream);
        }
    }
};

} // namespace

ZipArchive::ZipArchive(std::span<const std::byte> data, std::int64_t extractionBudget)
    : data_(data), extractionBudget_(extractionBudget)
{
    const auto length = std::int64_t(data.size());
    if (length < endRecordSize) {
        fail("tooSmall");
    }
    std::int64_t endRecord = -1;
    const std::int64_t lowest = std::max<std::int64_t>(0, length - endRecordSearchSpan);
    // Starts at the last position where a whole record fits and moves back, so the match nearest
    // the end wins. For data of exactly 22 bytes, position 0 is the only one tried.
    for (std::int64_t at = length - endRecordSize; at >= lowest; --at) {
        if (readUInt32(data.data() + at) == endRecordSignature) {
            endRecord = at;
            break;
        }
    }
    if (endRecord < 0) {
        fail("noEndRecord");
    }
    const std::byte* record = data.data() + endRecord;
    // These are the 16-bit entry count and the 32-bit size and start of the directory, widened so
    // that ZIP64 values can take their place.
    Directory directory{readUInt16(record + 10), readUInt32(record + 12), readUInt32(record + 16)};
    if (const auto zip64 = zip64Directory(data, endRecord)) {
        directory = *zip64;
    }
    // Checked before the count is used to reserve memory, so a declared number cannot cause a
    // large allocation.
    if (directory.entryCount > maximumEntryCount) {
        refuse("tooManyEntries");
    }
    // The size is compared with what remains after the start, which avoids a sum that could wrap.
    // A start of 0xFFFFFFFF is taken as the ZIP64 escape value, not as a position.
    if (directory.start == 0xFFFFFFFF || directory.start > std::uint64_t(length) ||
        directory.size > std::uint64_t(length) - directory.start) {
        fail("badDirectoryBounds");
    }
    const auto directoryStart = std::int64_t(directory.start);
    const std::int64_t directoryEnd = directoryStart + std::int64_t(directory.size);
    const auto entryCount = std::size_t(directory.entryCount);
    entries_.reserve(entryCount);
    std::int64_t at = directoryStart;
    for (std::size_t i = 0; i < entryCount; ++i) {
        // The previous entry's extra field and comment may have carried the position past the
        // directory's end. The signed difference is then negative and fails here before anything
        // is read.
        if (directoryEnd - at < directoryHeaderSize || readUInt32(data.data() + at) != directoryHeaderSignature) {
            fail("badDirectoryEntry");
        }
        const std::byte* header = data.data() + at;
        const std::int64_t nameLength = readUInt16(header + 28);
        const std::int64_t extraLength = readUInt16(header + 30);
        const std::int64_t commentLength = readUInt16(header + 32);
        // Comes before the bounds check, so an overlong name is reported as a limit even if it
        // also runs past the directory.
        if (nameLength > std::int64_t(maximumNameLength)) {
            refuse("nameTooLong");
        }
        if (at + directoryHeaderSize + nameLength > directoryEnd) {
            fail("badDirectoryEntry");
        }
        Entry entry;
        entry.name = repairedUTF8(
            std::string_view(reinterpret_cast<const char*>(header + directoryHeaderSize), std::size_t(nameLength)));
        entry.compressionMethod = readUInt16(header + 10);
        entry.compressedSize = readUInt32(header + 20);
        entry.uncompressedSize = readUInt32(header + 24);
        entry.localHeaderOffset = readUInt32(header + 42);
        entry.crc32 = readUInt32(header + 16);
        entry.isEncrypted = (readUInt16(header + 8) & 1) != 0;
        // Any one of the three fields at its 32-bit maximum sends the reader to the extra field,
        // whose bounds are checked only in that case.
        if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
            entry.localHeaderOffset == 0xFFFFFFFF) {
            const std::int64_t extraStart = at + directoryHeaderSize + nameLength;
            if (extraStart + extraLength > directoryEnd) {
                fail("badDirectoryEntry");
            }
            readZip64Sizes(data.subspan(std::size_t(extraStart), std::size_t(extraLength)), entry);
        }
        entries_.push_back(std::move(entry));
        at += directoryHeaderSize + nameLength + extraLength + commentLength;
    }
}

bool ZipArchive::hasSignature(std::span<const std::byte> bytes)
{
    return bytes.size() >= 4 && bytes[0] == std::byte{0x50} && bytes[1] == std::byte{0x4B} &&
           bytes[2] == std::byte{0x03} && bytes[3] == std::byte{0x04};
}

std::vector<ZipArchive::Entry> ZipArchive::entries(std::string_view lowercaseSuffix) const
{
    std::vector<Entry> matching;
    for (const Entry& entry : entries_) {
        // Skipping shorter names keeps the position passed to substr from wrapping. An empty
        // suffix matches every entry.
        if (entry.name.size() < lowercaseSuffix.size()) {
            continue;
        }
        const std::string_view tail = std::string_view(entry.name).substr(entry.name.size() - lowercaseSuffix.size());
        // Only the entry's character is lowered, so a suffix containing an uppercase ASCII letter
        // matches nothing.
        if (std::equal(tail.begin(), tail.end(), lowercaseSuffix.begin(),
                       [](char a, char b) { return asciiLowercase(a) == b; })) {
            matching.push_back(entry);
        }
    }
    // Names such as "plate_1" and "plate_01" compare as equal, so the sort must be stable for them
    // to keep directory order.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Entry& a, const Entry& b) { return numericNameLess(a.name, b.name); });
    return matching;
}

std::vector<std::byte> ZipArchive::data(const Entry& entry, std::stop_token stop)
{
    if (entry.isEncrypted) {
        fail("encryptedEntry");
    }
    if (entry.uncompressedSize > maximumEntrySize) {
        refuse("entryTooLarge");
    }
    const auto length = std::int64_t(data_.size());
    // The offset is compared without adding to it, because a clamped one may be INT64_MAX. Data
    // shorter than a local header makes the limit negative, which rejects every offset.
    if (entry.localHeaderOffset < 0 || entry.localHeaderOffset > length - localHeaderSize ||
        readUInt32(data_.data() + entry.localHeaderOffset) != localHeaderSignature) {
        fail("badLocalHeader");
    }
    const std::byte* header = data_.data() + entry.localHeaderOffset;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data's start has to be worked out from these.
    const std::int64_t start =
        entry.localHeaderOffset + localHeaderSize + readUInt16(header + 26) + readUInt16(header + 28);
    // The start may already lie beyond the data; the remainder is then negative and even an entry
    // of zero bytes fails.
    if (entry.compressedSize < 0 || entry.compressedSize > length - start) {
        fail("truncatedEntry");
    }
    const auto input = data_.subspan(std::size_t(start), std::size_t(entry.compressedSize));
    if (entry.compressionMethod != 0 && entry.compressionMethod != 8) {
        fail("unsupportedMethod");
    }
    if (entry.compressionMethod == 0 && entry.compressedSize != entry.uncompressedSize) {
        fail("storedSizeMismatch");
    }
    // The declared size is tested before any work is done, while the charge below records what was
    // really produced. With 600 MiB already extracted, an entry declaring 500 MiB exceeds a 1 GiB
    // budget.
    if (extractedBytes_ + entry.uncompressedSize > extractionBudget_) {
        refuse("archiveTooLarge");
    }
    // Created after the checks, so an entry turned away by them costs nothing.
    ExtractionCharge charge{extractedBytes_};
    std::vector<std::byte> result;
    if (entry.compressionMethod == 8) {
        result = inflate(input, entry.uncompressedSize, std::move(stop), &charge.bytes);
    } else {
        result.assign(input.begin(), input.end());
        charge.bytes = std::int64_t(result.size());
    }
    // A damaged entry must not be read as if it were whole: stored entries have no other check,
    // and a DEFLATE stream can decode cleanly to the wrong bytes.
    const auto* bytes = reinterpret_cast<const Bytef*>(result.data());
    if (std::uint32_t(crc32_z(0L, bytes, result.size())) != entry.crc32) {
        fail("crcMismatch");
    }
    return result;
}

std::vector<std::byte> ZipArchive::inflate(std::span<const std::byte> input, std::int64_t expectedSize,
                                           std::stop_token stop, std::int64_t* inflatedBytes)
{
    std::int64_t uncounted = 0;
    std::int64_t& inflated = inflatedBytes != nullptr ? *inflatedBytes : uncounted;
    // No input is valid only when no output is expected; with a positive expected size it fails
    // just below.
    if (expectedSize < 1 && input.empty()) {
        return {};
    }
    if (input.empty()) {
        fail("emptyDeflateStream");
    }
    InflateStream z;
    // Negative window bits select raw DEFLATE, without zlib header or checksum, with the full 32
    // KiB window.
    if (inflateInit2(&z.stream, -15) != Z_OK) {
        fail("inflateFailed");
    }
    z.initialised = true;

    const auto expected = std::size_t(std::max<std::int64_t>(0, expectedSize));
    // Start near the typical ratio and grow with the output: a small stream that declares a
    // huge size costs only what it really inflates to.
    std::size_t capacity = std::min(expected, std::max<std::size_t>(std::size_t(1) << 16, input.size() * 4));
    std::vector<std::byte> output;
    // An input of 10,000 bytes declaring 600 MiB starts with 65,536 bytes, since four times the
    // input is less than that floor. The capacity never exceeds the expected size.
    resizeBuffer(output, capacity);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    const auto feedInput = [&] {
        // zlib counts input in a uInt, so larger inputs are handed over in pieces, each only after
        // the previous one is used up. The cast removes const for zlib's interface; inflate does
        // not write to its input.
        if (z.stream.avail_in == 0 && consumed < input.size()) {
            const std::size_t chunk = std::min<std::size_t>(input.size() - consumed, UINT_MAX);
            z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data() + consumed));
            z.stream.avail_in = uInt(chunk);
            consumed += chunk;
        }
    };
    int status = Z_OK;
    while (produced < expected) {
        if (produced == capacity) {
            // Doubling stops at the declared size: with 100,000 expected, 65,536 grows to 100,000,
            // not 131,072.
            capacity = std::min(expected, capacity * 2);
            resizeBuffer(output, capacity);
        }
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        feedInput();
        // Never zero, because a full buffer has just been enlarged, and never more than 16 MiB, so
        // it fits zlib's uInt.
        const std::size_t room = std::min(capacity - produced, inflateStep);
        // Set again on every pass, because growing the buffer may have moved it.
        z.stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        z.stream.avail_out = uInt(room);
        status = ::inflate(&z.stream, Z_NO_FLUSH);
        const std::size_t written = room - z.stream.avail_out;
        produced += written;
        inflated += std::int64_t(written);
        // Tested before the status, since the call that delivers the last byte may also report the
        // end of the stream. The same status in the next test means that data is missing.
        if (produced == expected) {
            break;
        }
        if (status == Z_STREAM_END) {
            fail("inflateFailed");
        }
        if (status == Z_BUF_ERROR || status == Z_OK) {
            if (written == 0 && z.stream.avail_in == 0 && consumed == input.size()) {
                fail("inflateFailed"); // the stream ends before its data does
            }
            // No progress although there was room for output: another pass would repeat the same
            // call without end.
            if (status == Z_BUF_ERROR && written == 0 && z.stream.avail_out != 0) {
                fail("inflateFailed");
            }
            continue;
        }
        fail("inflateFailed");
    }
    // The stream must end with its declared size: one that goes on would be read cut short.
    while (status != Z_STREAM_END) {
        // A stream can fill the output before its end marker has been read, so decoding goes on
        // with one spare byte of room. The stream 03 00 with an expected size of 0 skips the loop
        // above and finds its end here.
        feedInput();
        Bytef extra = 0;
        z.stream.next_out = &extra;
        z.stream.avail_out = 1;
        status = ::inflate(&z.stream, Z_NO_FLUSH);
        if (z.stream.avail_out == 0) {
            ++inflated;
            fail("entryLongerThanDeclared");
        }
        if (status != Z_OK && status != Z_STREAM_END) {
            fail("inflateFailed"); // no end of stream before the data runs out
        }
    }
    // The loop above ends only when the produced bytes equal the expected size, and the capacity
    // lies between the two, so the buffer needs no trimming.
    return output;
}

bool ZipArchive::numericNameLess(std::string_view left, std::string_view right)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            std::size_t leftEnd = i;
            while (leftEnd < left.size() && isDigit(left[leftEnd])) {
                ++leftEnd;
            }
            std::size_t rightEnd = j;
            while (rightEnd < right.size() && isDigit(right[rightEnd])) {
                ++rightEnd;
            }
            std::string_view a = left.substr(i, leftEnd - i);
            std::string_view b = right.substr(j, rightEnd - j);
            // Leading zeros are dropped but one digit stays, so "007" equals "7" and "000" becomes
            // "0".
            while (a.size() > 1 && a.front() == '0') {
                a.remove_prefix(1);
            }
            while (b.size() > 1 && b.front() == '0') {
                b.remove_prefix(1);
            }
            // Without leading zeros the longer run is the larger number, so "2" comes before "10".
            // Nothing is converted to an integer, so runs of any length cannot overflow.
            if (a.size() != b.size()) {
                return a.size() < b.size();
            }
            if (a != b) {
                return a < b;
            }
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        // Compared as unsigned, so UTF-8 bytes from 0x80 up sort after ASCII whether or not the
        // platform's char is signed.
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[j]);
        if (a != b) {
            return a < b;
        }
        ++i;
        ++j;
    }
    // One name has run out: it comes first if the other has more left. If both are used up this is
    // false, as a strict ordering needs for equal names.
    return (left.size() - i) < (right.size() - j);
}

} // namespace stratavue
