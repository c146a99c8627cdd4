/*
 * Feeds hand-built byte streams to a TraceReceiver and compares what it dispatches with expected
 * lines of text. Decode is the centre: it cuts a stream into chunks, hands them to a fresh
 * receiver and returns what the recording sink wrote down, so one stream can be checked under
 * different cuttings. While recording, the sink also checks that both strings of a trace line
 * carry a length in front and a NUL behind.
 */
#include "traceaddin/TraceReceiver.h"
#include "tests/traceaddin/TraceFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length stored in front of a handed-on string.
std::uint32_t LengthPrefix(std::string_view text) {
    // Reads the four bytes ahead of the characters, so it may only be given views the receiver
    // handed out; in front of an ordinary string they would be foreign memory. memcpy copes with
    // any alignment.
    std::uint32_t length = 0;
    std::memcpy(&length, text.data() - sizeof length, sizeof length);
    return length;
}

// Every dispatch as one line of text, in order. Both strings must pass as BSTRs.
class RecordingSink : public TraceSink {
  public:
    void OnTraceLine(int severity, std::string_view moduleName, std::string_view text) override {
        // Reading one past the end of the view is valid only because the receiver has to place a
        // NUL there.
        EXPECT_EQ(text.data()[text.size()], '\0');
        EXPECT_EQ(moduleName.data()[moduleName.size()], '\0');
        EXPECT_EQ(LengthPrefix(text), text.size()) << text;
        EXPECT_EQ(LengthPrefix(moduleName), moduleName.size()) << moduleName;
        seen.push_back("line " + std::to_string(severity) + " [" + std::string(moduleName) + "] " +
                       std::string(text));
    }
    void OnProtocolVersion(int version) override {
        seen.push_back("version " + std::to_string(version));
    }
    std::vector<std::string> seen;
};

Bytes Join(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& frame : frames)
        all.insert(all.end(), frame.begin(), frame.end());
    return all;
}

std::vector<std::string> Decode(const Bytes& stream, const std::vector<std::size_t>& chunks) {
    RecordingSink sink;
    TraceReceiver receiver(sink);
    std::size_t at = 0;
    // Sizes may be zero but must not add up to more than the stream, or the count passed after the
    // loop would wrap around. What they leave over goes in as one last chunk, which is empty when
    // they cover everything.
    for (std::size_t size : chunks) {
        receiver.OnDataReceived(stream.data() + at, size);
        at += size;
    }
    receiver.OnDataReceived(stream.data() + at, stream.size() - at);
    return sink.seen;
}

// A trace line, a statistics message, a version message, a zero-length frame and a line with
// a body longer than 255 bytes (so that both length bytes matter).
Bytes MixedStream() {
    // The statistics and the empty frame lead to no dispatch, so five frames give three entries.
    // The last body has 3 + 300 = 303 bytes, 0x012F, stored as 0x2F 0x01.
    Bytes statistics{1, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    return Join({TraceLineFrame(2, 7, "rx ok"), TraceFrame(statistics), TraceFrame({2, 4}),
                 TraceFrame({}), TraceLineFrame(3, 48, std::string(300, 'x'))});
}

const std::vector<std::string> MixedDispatches = {"line 2 [RX Data] rx ok", "version 4",
                                                  "line 3 [QUVAL DRV] " + std::string(300, 'x')};

TEST(TraceReceiver, AStreamInOneChunkGivesEachDispatchInOrder) {
    EXPECT_EQ(Decode(MixedStream(), {}), MixedDispatches);
}

TEST(TraceReceiver, EverySplitPointGivesTheSameDispatches) {
    Bytes stream = MixedStream();
    for (std::size_t split = 1; split < stream.size(); ++split)
        ASSERT_EQ(Decode(stream, {split}), MixedDispatches) << "split after byte " << split;
}

TEST(TraceReceiver, ByteByByteAndRandomChunksGiveTheSameDispatches) {
    Bytes stream = MixedStream();
    EXPECT_EQ(Decode(stream, std::vector<std::size_t>(stream.size(), 1)), MixedDispatches);
    // The fixed seed repeats the same cuttings on each run. Sizes from 0 to 40 include empty
    // chunks, and a size that would overrun the stream ends the list, leaving the rest to Decode.
    std::mt19937 random(12345);
    for (int run = 0; run < 200; ++run) {
        std::vector<std::size_t> chunks;
        std::size_t total = 0;
        while (true) {
            std::size_t size = std::uniform_int_distribution<std::size_t>(0, 40)(random);
            if (total + size > stream.size())
                break;
            chunks.push_back(size);
            total += size;
        }
        ASSERT_EQ(Decode(stream, chunks), MixedDispatches) << "run " << run;
    }
}

TEST(TraceReceiver, ModuleNamesOnlyForSeveritiesOneToSixAndKnownModules) {
    struct Case {
        std::uint8_t severity;
        std::uint8_t module;
        const char* expected;
    };
    // Severities 1 and 6 are the ends of the range that gets names; 0 and 7 lie just outside.
    // Module 48 has a name and 49 has none, yet its line still comes through, with empty brackets.
    for (const Case& c :
         {Case{1, 0, "line 1 [Config Manager] t"}, Case{6, 21, "line 6 [Pallax] t"},
          Case{3, 48, "line 3 [QUVAL DRV] t"}, Case{3, 49, "line 3 [] t"},
          Case{0, 5, "line 0 [] t"}, Case{7, 5, "line 7 [] t"}, Case{200, 255, "line 200 [] t"}})
        EXPECT_EQ(Decode(TraceLineFrame(c.severity, c.module, "t"), {}),
                  std::vector<std::string>{c.expected})
            << int(c.severity) << "/" << int(c.module);
}

TEST(TraceReceiver, TextEndsAtTheBodyOrItsFirstNul) {
    EXPECT_EQ(Decode(TraceLineFrame(2, 1, ""), {}),
              std::vector<std::string>{"line 2 [SME State Machine] "});
    // The explicit length 5 keeps the NUL and what follows it; without it the string would already
    // end at "ab".
    EXPECT_EQ(Decode(TraceLineFrame(2, 1, std::string("ab\0cd", 5)), {}),
              std::vector<std::string>{"line 2 [SME State Machine] ab"});
}

// Plain texts are scanned a block at a time: a NUL or a Latin-1 byte at any place of texts
// around the block sizes must still be found.
TEST(TraceReceiver, ANulOrLatin1ByteIsFoundAnywhereInTheText) {
    for (std::size_t size = 1; size <= 40; ++size) {
        const std::string plain(size, 'a');
        EXPECT_EQ(Decode(TraceLineFrame(2, 99, plain), {}),
                  std::vector<std::string>{"line 2 [] " + plain});
        for (std::size_t at = 0; at < size; ++at) {
            std::string cut = plain, latin1 = plain;
            cut[at] = '\0';
            latin1[at] = '\xe9';
            // With size 3 and at 1 the bytes a, E9, a become a, C3, A9, a. The result is one byte
            // longer than what was sent, so the length in front must be that of the converted
            // text.
            std::string converted = plain.substr(0, at) + "\xc3\xa9" + plain.substr(at + 1);
            EXPECT_EQ(Decode(TraceLineFrame(2, 99, cut), {}),
                      std::vector<std::string>{"line 2 [] " + plain.substr(0, at)})
                << size << "/" << at;
            EXPECT_EQ(Decode(TraceLineFrame(2, 99, latin1), {}),
                      std::vector<std::string>{"line 2 [] " + converted})
                << size << "/" << at;
        }
    }
}

TEST(TraceReceiver, BytesThatAreNotUtf8AreReadAsLatin1) {
    EXPECT_EQ(Decode(TraceLineFrame(2, 99, "caf\xe9 \xb5s"), {}),
              std::vector<std::string>{"line 2 [] caf\xc3\xa9 \xc2\xb5s"});
    // Already valid UTF-8, so it must stay as it is; read as Latin-1, the two bytes of the last
    // letter would become four.
    EXPECT_EQ(Decode(TraceLineFrame(2, 99, "caf\xc3\xa9"), {}),
              std::vector<std::string>{"line 2 [] caf\xc3\xa9"});
}

TEST(TraceReceiver, ShortBodiesAreIgnoredAndDecodingGoesOn) {
    // A line needs its severity and module and a version its number, so these bodies stop short,
    // and 9 is no known kind. Each must still be passed over by its length for the next frame to
    // be found.
    Bytes stream = Join({TraceFrame({0}), TraceFrame({0, 2}), TraceFrame({2}), TraceFrame({1, 1}),
                         TraceFrame({9}), TraceLineFrame(4, 3, "after")});
    EXPECT_EQ(Decode(stream, {}), std::vector<std::string>{"line 4 [Connection] after"});
}

TEST(TraceReceiver, LongBodiesAreTruncatedToTheBodyBufferAndTheNextFrameFollows) {
    // Three body bytes go to kind, severity and module, so BodySize - 3 characters are kept. The
    // full body of BodySize + 1003 bytes must still fit the two length bytes, and the surplus has
    // to be skipped, or it would be searched for frames.
    std::string text(TraceReceiver::BodySize + 1000, 'y');
    std::string kept(TraceReceiver::BodySize - 3, 'y');
    Bytes stream = Join({TraceLineFrame(2, 0, text), TraceLineFrame(2, 0, "next")});
    std::vector<std::string> expected{"line 2 [Config Manager] " + kept,
                                      "line 2 [Config Manager] next"};
    EXPECT_EQ(Decode(stream, {}), expected);
    // The first cut falls right behind the three header bytes, the later ones inside the long
    // body.
    EXPECT_EQ(Decode(stream, {3, 500, 20, 700}), expected);
}

TEST(TraceReceiver, VersionMessagesAreRecorded) {
    RecordingSink sink;
    TraceReceiver receiver(sink);
    Bytes version = TraceFrame({2, 3});
    receiver.OnDataReceived(version.data(), version.size());
    EXPECT_EQ(receiver.ProtocolVersion(), 3);
    EXPECT_EQ(sink.seen, std::vector<std::string>{"version 3"});
}

} // namespace
