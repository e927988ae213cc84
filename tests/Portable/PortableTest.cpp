#include "Portable/Portable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Portable::ScanStatus;

TEST(ScanDouble, ReadsTheStrictPatternAndStopsAtTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        ScanStatus status;
        double value;
        std::size_t used;
    } cases[] = {
        {"0.5", ScanStatus::Ok, 0.5, 3},
        {" 2.5x", ScanStatus::Ok, 2.5, 4},
        {"\t\r\n-3", ScanStatus::Ok, -3.0, 5},
        {"+4", ScanStatus::Ok, 4.0, 2},
        {".75", ScanStatus::Ok, 0.75, 3},
        {"5.", ScanStatus::Ok, 5.0, 2},
        {"3x", ScanStatus::Ok, 3.0, 1},
        {"1e", ScanStatus::Ok, 1.0, 1},
        {"1e+", ScanStatus::Ok, 1.0, 1},
        {"1e-5", ScanStatus::Ok, 1e-5, 4},
        {"2E3", ScanStatus::Ok, 2000.0, 3},
        {"0x10", ScanStatus::Ok, 0.0, 1},
        {"1e-400", ScanStatus::Ok, 0.0, 6},
        {".", ScanStatus::NoNumber, 0, 0},
        {"-", ScanStatus::NoNumber, 0, 0},
        {"", ScanStatus::NoNumber, 0, 0},
        {"abc", ScanStatus::NoNumber, 0, 0},
        {"nan", ScanStatus::NoNumber, 0, 0},
        {"inf", ScanStatus::NoNumber, 0, 0},
        {"-infinity", ScanStatus::NoNumber, 0, 0},
        {"e5", ScanStatus::NoNumber, 0, 0},
        {"1e400", ScanStatus::OutOfRange, 0, 0},
        {"-1e400", ScanStatus::OutOfRange, 0, 0},
    };
    for (const Case& c : cases) {
        double v = -99.0;
        std::size_t used = 0;
        EXPECT_EQ(Portable::ScanDouble(std::string_view(c.text), v, &used), c.status) << c.text;
        if (c.status == ScanStatus::Ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        } else {
            EXPECT_EQ(v, -99.0) << "value untouched for " << c.text;
        }
        const char* end = nullptr;
        double w = 0;
        EXPECT_EQ(Portable::ScanDouble(c.text, w, &end), c.status) << c.text;
    }
}

TEST(ScanDouble, KeepsTheSignOfZero) {
    double v = 0;
    ASSERT_EQ(Portable::ScanDouble("-0", v), ScanStatus::Ok);
    EXPECT_TRUE(std::signbit(v));
}

TEST(ScanLong, ReadsSixtyFourBitIntegers) {
    struct Case {
        const char* text;
        ScanStatus status;
        long value;
    } cases[] = {
        {"12abc", ScanStatus::Ok, 12},
        {"  -7", ScanStatus::Ok, -7},
        {"+3", ScanStatus::Ok, 3},
        {"1.5", ScanStatus::Ok, 1},
        {"1e5", ScanStatus::Ok, 1},
        {"0x10", ScanStatus::Ok, 0},
        {"9223372036854775807", ScanStatus::Ok, std::numeric_limits<long>::max()},
        {"-9223372036854775808", ScanStatus::Ok, std::numeric_limits<long>::min()},
        {"9223372036854775808", ScanStatus::OutOfRange, 0},
        {"-9223372036854775809", ScanStatus::OutOfRange, 0},
        {"99999999999999999999999", ScanStatus::OutOfRange, 0},
        {"abc", ScanStatus::NoNumber, 0},
        {"-", ScanStatus::NoNumber, 0},
        {"", ScanStatus::NoNumber, 0},
    };
    for (const Case& c : cases) {
        long v = -99;
        EXPECT_EQ(Portable::ScanLong(c.text, v), c.status) << c.text;
        EXPECT_EQ(v, c.status == ScanStatus::Ok ? c.value : -99) << c.text;
    }
}

TEST(Format, MatchesPrintfInTheCLocale) {
    EXPECT_EQ(Portable::FormatLong(-42), "-42");
    EXPECT_EQ(Portable::FormatFixed(0.5, 6), "0.500000");
    EXPECT_EQ(Portable::FormatFixed(1234.5, 15), "1234.500000000000000");
    EXPECT_EQ(Portable::FormatFixed(1e300, 2).size(), 304u);
    EXPECT_EQ(Portable::FormatFixed(2.5, 0), "2");
    EXPECT_EQ(Portable::FormatGeneral(0.5, 15), "0.5");
    EXPECT_EQ(Portable::FormatGeneral(1.0 / 3.0, 15), "0.333333333333333");
    EXPECT_EQ(Portable::FormatGeneral(1e-05, 15), "1e-05");
    EXPECT_EQ(Portable::FormatGeneral(123456789.0, 6), "1.23457e+08");
    EXPECT_EQ(Portable::FormatGeneral(100.0, 6), "100");
    EXPECT_EQ(Portable::FormatGeneral(0.0001, 6), "0.0001");
    EXPECT_EQ(Portable::FormatGeneral(-0.0, 6), "-0");
    EXPECT_EQ(Portable::FormatGeneral(std::numeric_limits<double>::infinity(), 6), "inf");
    std::string s = "x=";
    Portable::AppendGeneral(s, 2.0, 15);
    EXPECT_EQ(s, "x=2");
}

TEST(CompareNoCase, IsAsciiOnly) {
    EXPECT_TRUE(Portable::EqualNoCase("Saturated-Linear", "saturated-linear"));
    EXPECT_FALSE(Portable::EqualNoCase("abc", "abcd"));
    EXPECT_FALSE(Portable::EqualNoCase("\xC4", "\xE4"));  // no Latin-1 folding
    EXPECT_EQ(Portable::CompareNoCase("ABC", "abc"), 0);
    EXPECT_LT(Portable::CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(Portable::CompareNoCase("abcd", "ABC"), 0);
}
