/*
 * Checks how the text of a page range becomes a number: the text must convert as a whole, and the
 * result is available both in full and cut to a signed 16-bit value. Text that fails gives 0 in
 * both forms.
 */
#include <gtest/gtest.h>

#include "print/range_edit.h"

namespace {

struct Case {
    const char* text;
    bool converts;
    // The low 16 bits read as signed: 40000 - 65536 = -25536, and 65537 - 65536 = 1.
    INT16 stored;
};

const Case kCases[] = {
    {"1", true, 1},
    {"3", true, 3},
    {"20", true, 20},
    {"", false, 0},
    {"2x", false, 0},
    {"abc", false, 0},
    {"-", false, 0},
    {" 7", true, 7},
    {"-2", true, -2},
    {"+5", true, 5},
    {"7 ", false, 0},  // a trailing blank is not part of a number
    {"40000", true, -25536},
    {"65537", true, 1},
    {"999999999999999", true, static_cast<INT16>(static_cast<WORD>(999999999999999LL & 0xFFFF))},
};

TEST(RangeText, ConvertsAsAWholeAndStoresTheLow16Bits) {
    int row = 0;
    for (const Case& c : kCases) {
        ++row;
        // A start value other than 0 shows that a failed conversion really writes 0.
        long long value = 12345;
        EXPECT_EQ(ConvertRangeText(c.text, &value), c.converts) << "row " << row << ": \"" << c.text << "\"";
        if (!c.converts) {
            EXPECT_EQ(value, 0) << "row " << row;
        }
        EXPECT_EQ(RangeTextToInt16(c.text), c.stored) << "row " << row << ": \"" << c.text << "\"";
    }
}

TEST(RangeText, KeepsTheFullValueForTheRangeCheck) {
    // 40000 stores as -25536 but must still be seen as out of 1..20.
    long long value = 0;
    ASSERT_TRUE(ConvertRangeText("40000", &value));
    EXPECT_EQ(value, 40000);
    ASSERT_TRUE(ConvertRangeText("65537", &value));
    EXPECT_EQ(value, 65537);
}

}  // namespace
