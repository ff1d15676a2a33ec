#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace stratavue {

// A read-only memory map of a whole file. An empty file maps to an empty span.
class MappedFile {
public:
    // The mapped file, or none with `error` set when it cannot be opened or mapped.
    static std::optional<MappedFile> open(const std::filesystem::path& path, std::error_code& error);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(address_), size_}; }
    std::size_t size() const { return size_; }

private:
    MappedFile(void* address, std::size_t size) : address_(address), size_(size) {}
    void release();

    void* address_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace stratavue
