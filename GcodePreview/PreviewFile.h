#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace stratavue {

// A file opened for a preview, read front to back. Only a regular file is accepted, and it is
// opened without waiting: a named pipe or a device called "x.gcode" is refused at once instead of
// blocking. Owns its descriptor; one thread at a time.
class PreviewFile {
public:
    // Throws ParseError::unreadable (file name) when it cannot be opened or is no regular file,
    // PreviewError::fileTooLarge when it holds more than `sizeLimit` bytes.
    [[nodiscard]] static PreviewFile open(const std::filesystem::path& path, std::int64_t sizeLimit);

    PreviewFile(PreviewFile&& other) noexcept;
    PreviewFile& operator=(PreviewFile&&) = delete;
    PreviewFile(const PreviewFile&) = delete;
    PreviewFile& operator=(const PreviewFile&) = delete;
    ~PreviewFile();

    // The size the file had when opened.
    std::int64_t size() const { return size_; }
    // Fills the front of `into` with the next bytes; 0 at the end. Throws ParseError::unreadable.
    std::size_t readSome(std::span<std::byte> into);
    // The rest of the file, at most the size it had when opened. Throws ParseError::unreadable.
    [[nodiscard]] std::vector<std::byte> readAll();

private:
    PreviewFile(int descriptor, std::int64_t size, std::filesystem::path path)
        : descriptor_(descriptor), size_(size), path_(std::move(path))
    {}

    int descriptor_ = -1;
    std::int64_t size_ = 0;
    std::filesystem::path path_;
};

} // namespace stratavue
