/*
 * Writes archives byte by byte: for every entry a local header and its data, then the central
 * directory, then the end records. The first pass over the entries records offsets, sizes and
 * checksums, which the directory pass repeats, so the order of the passes matters. Optional
 * overrides replace single fields while the rest stays consistent, giving a reader one chosen
 * contradiction at a time. One builder makes the classic layout, the other the ZIP64 layout, and
 * small converters move between text and bytes.
 */
#pragma once

// Builds small ZIP archives in memory for the reader tests, with every field reachable.

#include "tests/support/Fixtures.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::testing {

// The negative window size asks zlib for a bare deflate stream without its header and checksum,
// which is the form ZIP stores. The output is sized by deflateBound, so one Z_FINISH call can
// complete the stream, and is then cut to the bytes produced. The stream is released before the
// status check, so the throw does not leak it.
inline std::string rawDeflate(std::string_view text)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string output(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(output.size());
    const int status = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return output;
}

// Describes one entry, with switches for inconsistent ones. The size and offset overrides reach
// the central directory alone, so the local header keeps the real values. The ZIP64 builder reads
// just name, content and method.
struct ArchiveEntry {
    std::string name{};
    std::string content{};
    std::uint16_t method = 8; // 8 deflate, 0 stored, anything else written as is
    bool dataDescriptor = false;
    // Sets the flag bit alone; the data is written unencrypted.
    bool encrypted = false;
    std::optional<std::uint32_t> declaredUncompressedSize{}; // central directory value override
    std::optional<std::uint32_t> declaredCompressedSize{};
    // The compressed size follows these bytes, while the CRC-32 and the uncompressed size are
    // still computed from content.
    std::optional<std::string> storedBytes{}; // the entry's data as written, instead of compressing content
    std::optional<std::uint32_t> crc{};       // override of the CRC-32
    std::optional<std::uint32_t> localHeaderOffset{};
};

// Overrides for the end record. The declared count goes into both of its count fields, and
// trailing bytes are not included in the comment length.
struct ArchiveOptions {
    std::string comment{};
    std::optional<std::uint16_t> declaredEntryCount{};
    std::optional<std::uint32_t> directoryOffset{};
    std::size_t trailingBytes = 0; // garbage after the end record
};

// Appends little-endian values, as ZIP requires, whatever the host's byte order. The buffer is
// public because the builders read its size as the current file offset.
class ArchiveWriter {
public:
    // Bits above the lowest 16 are dropped: 0x12345 is written as 45 23.
    void u16(std::uint32_t value)
    {
        bytes.push_back(std::byte(value & 0xFF));
        bytes.push_back(std::byte((value >> 8) & 0xFF));
    }
    // The low half goes first, so the signature 0x04034B50 comes out as 50 4B 03 04, "PK" followed
    // by 3 and 4.
    void u32(std::uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void text(std::string_view value)
    {
        for (const char c : value) {
            bytes.push_back(std::byte(static_cast<unsigned char>(c)));
        }
    }
    std::vector<std::byte> bytes;
};

// Builds a classic archive with 32-bit sizes and offsets. With default options and entries without
// overrides, the headers, directory and end record agree.
inline std::vector<std::byte> buildArchive(const std::vector<ArchiveEntry>& entries, const ArchiveOptions& options = {})
{
    ArchiveWriter out;
    struct Written {
        std::uint32_t offset, crc, compressed, uncompressed;
    };
    std::vector<Written> written;
    for (const ArchiveEntry& entry : entries) {
        const std::string data = entry.storedBytes   ? *entry.storedBytes
                                 : entry.method == 8 ? rawDeflate(entry.content)
                                                     : entry.content;
        const auto crc = entry.crc.value_or(
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), uInt(entry.content.size()))));
        // The offset must be taken before the header is written, since the directory points at the
        // header's first byte.
        const Written w{std::uint32_t(out.bytes.size()), crc, std::uint32_t(data.size()),
                        std::uint32_t(entry.content.size())};
        // Bit 0 marks encryption and bit 3 a data descriptor; both set gives 9.
        const std::uint16_t flags = std::uint16_t((entry.encrypted ? 1 : 0) | (entry.dataDescriptor ? 8 : 0));
        out.u32(0x04034B50);
        out.u16(20);
        out.u16(flags);
        out.u16(entry.method);
        out.u16(0);
        out.u16(0);
        // With a data descriptor the local header leaves checksum and sizes at zero, and the real
        // values follow the data.
        out.u32(entry.dataDescriptor ? 0 : w.crc);
        out.u32(entry.dataDescriptor ? 0 : w.compressed);
        out.u32(entry.dataDescriptor ? 0 : w.uncompressed);
        out.u16(std::uint32_t(entry.name.size()));
        out.u16(0);
        out.text(entry.name);
        out.text(data);
        if (entry.dataDescriptor) {
            out.u32(0x08074B50);
            out.u32(w.crc);
            out.u32(w.compressed);
            out.u32(w.uncompressed);
        }
        written.push_back(w);
    }
    const auto directoryStart = std::uint32_t(out.bytes.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        const Written& w = written[i];
        // The flags must match those of the local header, so they are derived the same way.
        const std::uint16_t flags = std::uint16_t((entry.encrypted ? 1 : 0) | (entry.dataDescriptor ? 8 : 0));
        out.u32(0x02014B50);
        out.u16(20);
        out.u16(20);
        out.u16(flags);
        out.u16(entry.method);
        out.u16(0);
        out.u16(0);
        out.u32(w.crc);
        // The overrides apply here and not to the data, so a directory can claim a size the entry
        // does not have.
        out.u32(entry.declaredCompressedSize.value_or(w.compressed));
        out.u32(entry.declaredUncompressedSize.value_or(w.uncompressed));
        out.u16(std::uint32_t(entry.name.size()));
        out.u16(0);
        out.u16(0);
        out.u16(0);
        out.u16(0);
        out.u32(0);
        out.u32(entry.localHeaderOffset.value_or(w.offset));
        out.text(entry.name);
    }
    // Measured before the end record is appended, so it covers the directory records alone.
    const auto directorySize = std::uint32_t(out.bytes.size() - directoryStart);
    out.u32(0x06054B50);
    out.u16(0);
    out.u16(0);
    const std::uint16_t count = options.declaredEntryCount.value_or(std::uint16_t(entries.size()));
    // The count for this disk and the total count; they are equal because the archive is a single
    // volume.
    out.u16(count);
    out.u16(count);
    out.u32(directorySize);
    out.u32(options.directoryOffset.value_or(directoryStart));
    out.u16(std::uint32_t(options.comment.size()));
    out.text(options.comment);
    // These bytes lie beyond the declared comment, so the end record no longer closes the file
    // where its own lengths say.
    out.bytes.resize(out.bytes.size() + options.trailingBytes, std::byte{0x20});
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // buffer would be copied.
    return std::move(out.bytes);
}

// A ZIP64 archive as CAD exporters write it: every entry's sizes and offset escaped to a ZIP64
// extra field, the directory found through the ZIP64 end record and its locator.
struct Zip64Options {
    // Replaces the 64-bit counts of the ZIP64 end record; the classic end record holds 0xFFFF
    // either way.
    std::optional<std::uint64_t> declaredEntryCount{};
    std::optional<std::uint64_t> declaredUncompressedSize{}; // of every entry
    std::optional<std::uint64_t> endRecordOffset{};          // where the locator points
    bool shortExtraField = false;                            // the central extra field lacks the offset
};

// The escape value 0xFFFFFFFF in a 32-bit field sends the reader to the extra field for the real
// number. Both the local headers and the directory use it, even for tiny entries, so the ZIP64
// path is exercised without large files.
inline std::vector<std::byte> buildZip64Archive(const std::vector<ArchiveEntry>& entries,
                                                const Zip64Options& options = {})
{
    ArchiveWriter out;
    const auto u64 = [&](std::uint64_t value) {
        out.u32(std::uint32_t(value & 0xFFFFFFFF));
        out.u32(std::uint32_t(value >> 32));
    };
    struct Written {
        std::uint64_t offset, compressed, uncompressed;
        std::uint32_t crc;
    };
    std::vector<Written> written;
    for (const ArchiveEntry& entry : entries) {
        const std::string data = entry.method == 8 ? rawDeflate(entry.content) : entry.content;
        const auto crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), uInt(entry.content.size())));
        const Written w{out.bytes.size(), data.size(), entry.content.size(), crc};
        out.u32(0x04034B50);
        out.u16(45);
        out.u16(0);
        out.u16(entry.method);
        out.u16(0);
        out.u16(0);
        out.u32(crc);
        out.u32(0xFFFFFFFF);
        out.u32(0xFFFFFFFF);
        out.u16(std::uint32_t(entry.name.size()));
        // The extra field takes 20 bytes: 2 for its id, 2 for its length and 16 for two 64-bit
        // sizes.
        out.u16(20);
        out.text(entry.name);
        out.u16(0x0001);
        out.u16(16);
        // In the extra field the uncompressed size comes first, the reverse of the order in the
        // header.
        u64(w.uncompressed);
        u64(w.compressed);
        out.text(data);
        written.push_back(w);
    }
    const std::uint64_t directoryStart = out.bytes.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Written& w = written[i];
        out.u32(0x02014B50);
        out.u16(45);
        out.u16(45);
        out.u16(0);
        out.u16(entries[i].method);
        out.u16(0);
        out.u16(0);
        out.u32(w.crc);
        out.u32(0xFFFFFFFF);
        out.u32(0xFFFFFFFF);
        out.u16(std::uint32_t(entries[i].name.size()));
        // 4 bytes of id and length plus 24 for two sizes and the offset make 28; without the
        // offset it is 20. The length inside the field, 24 or 16, must change along with it.
        out.u16(options.shortExtraField ? 20 : 28);
        out.u16(0);
        out.u16(0);
        out.u16(0);
        out.u32(0);
        // Escaped even with the short extra field, which leaves the reader with no offset for the
        // entry.
        out.u32(0xFFFFFFFF);
        out.text(entries[i].name);
        out.u16(0x0001);
        out.u16(options.shortExtraField ? 16 : 24);
        u64(options.declaredUncompressedSize.value_or(w.uncompressed));
        u64(w.compressed);
        if (!options.shortExtraField) {
            u64(w.offset);
        }
    }
    const std::uint64_t directorySize = out.bytes.size() - directoryStart;
    const std::uint64_t endRecord = out.bytes.size();
    const std::uint64_t count = options.declaredEntryCount.value_or(entries.size());
    out.u32(0x06064B50);
    // The record's size without its signature and this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
    u64(44);
    out.u16(45);
    out.u16(45);
    out.u32(0);
    out.u32(0);
    u64(count);
    u64(count);
    u64(directorySize);
    u64(directoryStart);
    // The locator must directly precede the classic end record, because a reader looks for it 20
    // bytes before that one.
    out.u32(0x07064B50);
    out.u32(0);
    u64(options.endRecordOffset.value_or(endRecord));
    out.u32(1);
    out.u32(0x06054B50);
    out.u16(0);
    out.u16(0);
    // Counts, size and offset are all escaped, so the directory can be found through the ZIP64 end
    // record alone.
    out.u16(0xFFFF);
    out.u16(0xFFFF);
    out.u32(0xFFFFFFFF);
    out.u32(0xFFFFFFFF);
    out.u16(0);
    return std::move(out.bytes);
}

// Copies by the view's length, so zero bytes inside a view are kept; a plain literal converted to
// a view ends at its first zero byte.
inline std::vector<std::byte> byteVectorOf(std::string_view text)
{
    std::vector<std::byte> result(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result[i] = std::byte(static_cast<unsigned char>(text[i]));
    }
    return result;
}

// The bytes of a file of the shared fixtures folder; the test fails, naming it, when it is missing.
inline std::vector<std::byte> readFixture(const char* name) { return test::readWholeFile(test::fixturePath(name)); }

// The explicit length keeps embedded zero bytes, so binary content survives the trip through a
// string.
inline std::string textOf(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace stratavue::testing
