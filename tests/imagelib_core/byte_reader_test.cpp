// The reader the metafile formats share: both byte orders over the same
// bytes, and what a read that does not fit leaves behind.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/byte_reader.h"

namespace {

const std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};

TEST(ByteReader, EachOrderReadsTheSameBytesItsOwnWay) {
    img::LittleEndianReader le(kBytes);
    img::BigEndianReader be(kBytes);
    EXPECT_EQ(le.u16(), 0x0201);
    EXPECT_EQ(be.u16(), 0x0102);
    EXPECT_EQ(le.u32(), 0x06050403u);
    EXPECT_EQ(be.u32(), 0x03040506u);
    EXPECT_EQ(le.s16(), 0x0807);
    EXPECT_EQ(be.s16(), 0x0708);
    EXPECT_EQ(le.u8(), 0xFF);
    EXPECT_EQ(be.u8(), 0xFF);
    EXPECT_TRUE(le.ok() && be.ok());
    EXPECT_EQ(le.left(), 0u);
    EXPECT_EQ(img::BigEndianReader(kBytes, 7).s16(), static_cast<std::int16_t>(0x08FF));
    // Signed bytes: 0x7F stays, 0xFF is -1.
    const std::uint8_t signedBytes[] = {0x7F, 0x80, 0xFF};
    img::BigEndianReader sb(signedBytes);
    EXPECT_EQ(sb.s8(), 127);
    EXPECT_EQ(sb.s8(), -128);
    EXPECT_EQ(sb.s8(), -1);
}

// A read that does not fit gives 0, fails the reader and moves it to the
// end, so that it cannot resynchronise on bytes that follow; a read at an
// offset fails the reader but leaves the position alone.
TEST(ByteReader, AReadThatDoesNotFitFailsAndStaysFailed) {
    struct Case {
        const char* what;
        std::size_t start;
        int read;  // 0 u8, 1 u16, 2 u32, 3 skip 3, 4 take 3
    };
    const Case rows[] = {
        {"u8 at the end", 9, 0},     {"u16 with one byte left", 8, 1}, {"u32 with three left", 6, 2},
        {"skip past the end", 7, 3}, {"take past the end", 7, 4},
    };
    int n = 0;
    for (const Case& c : rows) {
        ++n;
        img::LittleEndianReader r(kBytes, c.start);
        std::uint64_t got = 99;
        switch (c.read) {
        case 0: got = r.u8(); break;
        case 1: got = r.u16(); break;
        case 2: got = r.u32(); break;
        case 3:
            r.skip(3);
            got = 0;
            break;
        case 4: got = r.take(3).size(); break;
        }
        EXPECT_EQ(got, 0u) << "row " << n << " (" << c.what << ")";
        EXPECT_FALSE(r.ok()) << "row " << n;
        EXPECT_EQ(r.pos(), sizeof kBytes) << "row " << n;
        EXPECT_EQ(r.u8(), 0) << "row " << n << ": a later read still fails";
    }
    img::LittleEndianReader r(kBytes, 2);
    EXPECT_EQ(r.u16At(7), 0xFF08);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u16At(8), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.pos(), 2u);
}

}  // namespace
