/*
 * Draws 128 bits from a generator owned by the calling thread, so concurrent callers share no
 * state and need no lock, then stamps the version and variant bits; the text form walks the bytes
 * in order.
 */
#include "GcodeAnalysis/Uuid.h"

#include <random>

namespace stratavue {

Uuid Uuid::random()
{
    // One generator per thread, seeded once from the system's entropy source.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Uuid uuid;
    for (std::size_t half = 0; half < 2; ++half) {
        const std::uint64_t value = generator();
        for (std::size_t i = 0; i < 8; ++i) {
            uuid.bytes[half * 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    // Byte 6 keeps its low four bits under a high nibble of 4, and byte 8 its low six under binary
    // 10: a drawn 0xFF becomes 0x4F and 0xBF.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::string Uuid::toString() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace stratavue
