// The CRC the core computes in the simulated target's RAM against the host's, and the host's
// against check values computed independently.
#include "hardware/Arm7Checksum.h"
#include "tests/hardware/SimTargetSession.h"

#include <array>
#include <cstring>
#include <numeric>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kCode = 0x00800000;
constexpr std::uint32_t kData = 0x00801000;

// (7i + 3) mod 256, the bytes of the check value below.
std::array<std::uint8_t, 256> CheckBytes() {
    std::array<std::uint8_t, 256> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(7 * i + 3);
    return bytes;
}

TEST(Crc32Test, GivesTheCheckValues) {
    const char* digits = "123456789";
    EXPECT_EQ(Crc32({reinterpret_cast<const std::uint8_t*>(digits), std::strlen(digits)}),
              0x0376E6E7u);
    auto bytes = CheckBytes();
    EXPECT_EQ(Crc32(bytes), 0x227A15C8u);
}

// Whole words and a range that starts and ends inside words.
TEST(Arm7ChecksumTest, TheCoreComputesTheHostsCrc) {
    SimTargetProcess target({});
    ASSERT_FALSE(target.Address().empty());
    JtagSession session(target.Address());
    ASSERT_EQ(session.opened, 1);
    auto bytes = CheckBytes();
    for (std::uint32_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i, 4);
        ASSERT_EQ(session.arm.WriteMemory(kData + i, word, 4), 1);
    }
    Arm7Checksum checksum(session.arm, kCode);
    auto never = [] { return false; };
    EXPECT_EQ(checksum.OnCore(kData, 256, never), std::optional<std::uint32_t>(0x227A15C8u));
    EXPECT_EQ(checksum.OnCore(kData + 3, 101, never),
              std::optional<std::uint32_t>(Crc32(std::span(bytes).subspan(3, 101))));
}

} // namespace
