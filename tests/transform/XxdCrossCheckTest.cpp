// The bytes of the array forms must be the very bytes of the packets, as xxd -i prints them.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/transform/BtsFixture.h"
#include "transform/TransformScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// The pattern takes lower-case digits only, and the closing word boundary refuses a longer number:
// 0x1f2e gives no match rather than the byte 0x1f. Names, commas and line breaks around the bytes
// are skipped, so two texts laid out differently compare equal when their bytes and order agree.
std::vector<std::string> HexBytes(const std::string& text) {
    static const std::regex byte("0x[0-9a-f]{2}\\b");
    std::vector<std::string> bytes;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), byte);
         it != std::sregex_iterator(); ++it)
        bytes.push_back(it->str());
    return bytes;
}

TEST(XxdCrossCheck, ArrayFormsHoldThePacketBytes) {
    // A fixed seed gives the same packets on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> all;
    BtsFixture script;
    for (std::size_t length : {1u, 15u, 16u, 17u, 33u, 255u, 1000u, 4096u}) {
        std::vector<std::uint8_t> packet(length);
        for (auto& byte : packet)
            byte = static_cast<std::uint8_t>(random());
        script.Packet(packet);
        all.insert(all.end(), packet.begin(), packet.end());
    }
    TempDir dir;
    script.WriteTo(dir.File("s.bts"));
    WriteWholeFile(dir.File("payload.bin"), std::string(all.begin(), all.end()));

    std::vector<std::string> expected =
        HexBytes(CommandOutput("xxd -i < '" + dir.File("payload.bin") + "'"));
    // The eight packets add up to 5433 bytes. Stopping here when the command gives another count
    // keeps a missing xxd from looking like a fault in the array forms.
    ASSERT_EQ(expected.size(), all.size()) << "xxd -i gave no usable output";
    for (OutputForm form : {OutputForm::SingleArray, OutputForm::DoubleArray}) {
        TransformOptions options{form, true, true, dir.File("s.bts")};
        std::string out;
        ASSERT_TRUE(TransformScript(options, out));
        EXPECT_EQ(HexBytes(out), expected) << static_cast<int>(form);
    }
}

} // namespace
