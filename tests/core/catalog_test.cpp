/*
 * Checks how a flat list of text lines becomes a catalog of device types that is looked up by
 * family number, together with the hexadecimal and decimal readers. Fourteen lines make a row;
 * ParseTypes takes the name, the hexadecimal family, the memory type and the page count from the
 * first four, and Lookup finds the entry by family. The built-in text is held against a fixed
 * table, while hand-made rows show what happens to malformed, repeated and leftover lines.
 */
#include "app/Catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HexCharToByte, DigitsOfBothCasesAndEverythingElse) {
    // The refused characters include the direct neighbours of the valid ranges: '/' and ':' around
    // the digits, '@' before 'A', '`' before 'a', and 'G' and 'g' after the last letters. 0xC1 is
    // 'A' with its top bit set, a negative number where char is signed.
    const struct {
        char c;
        uint8_t value;
    } cases[] = {
        {'0', 0},   {'9', 9},   {'A', 10},  {'F', 15},   {'a', 10},
        {'f', 15},  {'G', 255}, {'g', 255}, {'/', 255},  {':', 255},
        {'@', 255}, {'`', 255}, {' ', 255}, {'\0', 255}, {static_cast<char>(0xC1), 255},
    };
    for (const auto& c : cases) EXPECT_EQ(HexCharToByte(c.c), c.value) << "char " << int(c.c);
}

// The built-in catalog as the program must know it.
TEST(CatalogText, EveryRowParsesToItsType) {
    // Some names end in a blank, such as "PK14 ". It belongs to the name and must come through
    // parsing untrimmed.
    const struct {
        int family;
        const char* name;
        int memType;
        int pages;
    } rows[] = {
        {0x00, "--", 0, 0},     {0x40, "PK40", 1, 16}, {0x10, "PK10", 0, 0},  {0x21, "PK21", 1, 16},
        {0x16, "PK16", 0, 0},   {0x18, "PK18", 4, 4},  {0x1A, "PK1A", 4, 16}, {0x14, "PK14 ", 3, 1},
        {0x23, "PK23 ", 6, 16}, {0x11, "PK11", 2, 2},  {0x09, "PK09 ", 2, 4}, {0x0B, "PK0B", 2, 64},
        {0x0F, "PK0F", 2, 256}, {0x01, "PK01", 0, 0},  {0x02, "PK02", 5, 3},  {0x08, "PK08", 1, 4},
        {0x06, "PK06", 1, 16},  {0x04, "PK04", 1, 16}, {0x0A, "PK0A", 1, 64}, {0x0C, "PK0C", 1, 256},
        {0x05, "PK05", 0, 0},   {0x12, "PK12 ", 2, 4}, {0x1C, "PK1C", 4, 4},  {0x1D, "PK1D", 4, 16},
        {0x1B, "PK1B", 0, 0},   {0x20, "PK20", 6, 4},  {0x13, "PK13", 2, 16},
    };
    TypeCatalog catalog;
    catalog.ParseTypes(CatalogText());
    // 27 rows of 14 lines make 378; a line lost or added anywhere would shift every row after it.
    ASSERT_EQ(CatalogText().size(), 378u);
    EXPECT_EQ(catalog.TypeCount, 27);
    for (size_t r = 0; r < std::size(rows); ++r) {
        const InfoType& type = catalog.Lookup(rows[r].family);
        EXPECT_EQ(type.Name, rows[r].name) << "row " << r;
        EXPECT_EQ(type.MemType, rows[r].memType) << "row " << r;
        EXPECT_EQ(type.Pages, rows[r].pages) << "row " << r;
        // The order of the rows is part of the text.
        EXPECT_EQ(CatalogText()[r * 14], rows[r].name) << "row " << r;
    }
}

TEST(CatalogText, DescriptionLinesFollowTheRowLayout) {
    const auto& text = CatalogText();
    const std::vector<std::string> first(text.begin() + 8, text.begin() + 14);
    EXPECT_EQ(first, (std::vector<std::string>{"Pucklet-Ovrik", "", "KORVANE", "", "", ""}));
    for (size_t row = 1; row < 27; ++row) {
        const std::string* line = &text[row * 14];
        int32_t number = -1;
        EXPECT_TRUE(DecimalToInt32(line[4], number)) << "row " << row;
        for (int w = 5; w <= 7; ++w) EXPECT_FALSE(line[w].empty()) << "row " << row;
        EXPECT_EQ(line[8], "Serial Number") << "row " << row;
        EXPECT_EQ(line[10], "Memory") << "row " << row;
        EXPECT_EQ(line[12], "Features") << "row " << row;
        for (int d : {9, 11, 13}) EXPECT_FALSE(line[d].empty()) << "row " << row;
    }
    // Line 4 and the feature words are data of the text, kept as the
    // catalog has them.
    EXPECT_EQ(text[11 * 14 + 4], "40");
    EXPECT_EQ(text[26 * 14 + 4], "34");
    EXPECT_EQ(text[2 * 14 + 5], "TEMPERATURE");
}

TEST(CatalogLookup, FamilyTopBitIsIgnoredAndUnknownFamiliesAreEmpty) {
    TypeCatalog catalog;
    catalog.ParseTypes(CatalogText());
    // 0x91 without its top bit is 0x11, so both numbers lead to the same entry.
    EXPECT_EQ(catalog.Lookup(0x91).Name, "PK11");
    EXPECT_EQ(catalog.Lookup(0x81).Name, "PK01");
    EXPECT_EQ(catalog.Lookup(0x80).Name, "--");
    // A family without a row still gives a usable entry, with an empty name and zeros, so callers
    // need no separate test for a missing one.
    const InfoType& unknown = catalog.Lookup(0x22);
    EXPECT_EQ(unknown.MemType, 0);
    EXPECT_EQ(unknown.Pages, 0);
    EXPECT_EQ(unknown.Name, "");
}

// A catalog of hand-made rows, to show how the parser treats odd lines.
class CatalogParse : public ::testing::Test {
protected:
    std::vector<std::string> lines;

    // Appends one full row of 14 lines. Only the four arguments vary; the rest is filler that
    // keeps the next row starting on a multiple of 14.
    void AddRow(const std::string& name, const std::string& family, const std::string& memType,
                const std::string& pages) {
        const std::vector<std::string> row = {name,       family, memType,         pages, "0",      "FILE",
                                              "NONE",     "NONE", "Serial Number", "x",   "Memory", "x",
                                              "Features", "x"};
        lines.insert(lines.end(), row.begin(), row.end());
    }
};

TEST_F(CatalogParse, BadFamilyLinesSkipOnlyTheirOwnRow) {
    // A bad digit in either place, too few characters, and a blank or a sign where a digit
    // belongs.
    for (const std::string bad : {"1G", "G1", "1", "", " 1", "-1"}) {
        lines.clear();
        AddRow("first", "1a", "1", "16");
        AddRow("bad", bad, "2", "4");
        AddRow("after", "0B", "2", "64");
        TypeCatalog catalog;
        catalog.ParseTypes(lines);
        SCOPED_TRACE("family line \"" + bad + "\"");
        // The count is of rows read, not of slots filled, so the skipped row is included.
        EXPECT_EQ(catalog.TypeCount, 3);
        EXPECT_EQ(catalog.Lookup(0x1A).Name, "first");
        EXPECT_EQ(catalog.Lookup(0x0B).Name, "after");
        EXPECT_EQ(catalog.Lookup(0x0B).Pages, 64);
        // Goes through all the slots, as a misread family could have put the row anywhere.
        for (const InfoType& slot : catalog.Types) EXPECT_NE(slot.Name, "bad");
    }
}

TEST_F(CatalogParse, NumbersThatAreNotIntegersCountAsZeroAndOthersKeepTheirWidth) {
    AddRow("letters", "30", "x", "x");
    AddRow("wide", "31", "300", "70000");
    AddRow("negative", "32", "-1", "-2");
    // A trailing blank or a decimal point makes the whole number invalid; it does not count as 2
    // or 4.
    AddRow("blanks", "33", "2 ", "4.0");
    // Only the first two characters of the family line are read, so this lands in slot 0x34.
    AddRow("extra", "34ZZ", "1", "16");
    TypeCatalog catalog;
    catalog.ParseTypes(lines);
    EXPECT_EQ(catalog.Lookup(0x30).MemType, 0);
    EXPECT_EQ(catalog.Lookup(0x30).Pages, 0);
    // The memory type keeps its low 8 bits: 300 becomes 44, and -1 becomes 255 below.
    EXPECT_EQ(catalog.Lookup(0x31).MemType, 300 % 256);
    // Pages keep 16 bits with a sign: 70000 becomes 4464, while -2 fits and stays as it is.
    EXPECT_EQ(catalog.Lookup(0x31).Pages, 70000 - 65536);
    EXPECT_EQ(catalog.Lookup(0x32).MemType, 255);
    EXPECT_EQ(catalog.Lookup(0x32).Pages, -2);
    EXPECT_EQ(catalog.Lookup(0x33).MemType, 0);
    EXPECT_EQ(catalog.Lookup(0x33).Pages, 0);
    EXPECT_EQ(catalog.Lookup(0x34).Name, "extra");
}

TEST_F(CatalogParse, LaterRowWinsSlot128IsFilledAndLeftoverLinesAreIgnored) {
    AddRow("old", "40", "1", "16");
    AddRow("new", "40", "2", "4");
    AddRow("top", "80", "1", "1");
    // These two lines do not fill a row: 3 * 14 + 2 = 44 lines still give three rows.
    lines.push_back("PKXX");
    lines.push_back("50");
    TypeCatalog catalog;
    catalog.ParseTypes(lines);
    EXPECT_EQ(catalog.TypeCount, 3);
    EXPECT_EQ(catalog.Lookup(0x40).Name, "new");
    EXPECT_EQ(catalog.Lookup(0x40).MemType, 2);
    // Family 0x80 is stored in slot 128, but Lookup drops the top bit and reads slot 0, which is
    // empty here. The entry can be seen only through Types.
    EXPECT_EQ(catalog.Types[128].Name, "top");
    EXPECT_EQ(catalog.Lookup(0x80).Name, "");
    EXPECT_EQ(catalog.Lookup(0x50).Name, "");
}

TEST_F(CatalogParse, ParsingAgainClearsEarlierSlots) {
    TypeCatalog catalog;
    catalog.ParseTypes(CatalogText());
    AddRow("only", "40", "1", "16");
    catalog.ParseTypes(lines);
    // The count starts afresh with each parse: 1, not 27 + 1.
    EXPECT_EQ(catalog.TypeCount, 1);
    // The built-in text had filled this slot with 256 pages, and no new row overwrites it, so only
    // clearing can have emptied it.
    EXPECT_EQ(catalog.Lookup(0x0F).Name, "");
    EXPECT_EQ(catalog.Lookup(0x0F).Pages, 0);
    EXPECT_EQ(catalog.Lookup(0x40).Name, "only");
}

TEST(CatalogText, TwoSpareLinesStillGiveTwentySevenRows) {
    std::vector<std::string> lines = CatalogText();
    lines.push_back("PK99");
    lines.push_back("3F");
    TypeCatalog catalog;
    catalog.ParseTypes(lines);
    // 380 lines hold 27 whole rows, and the remaining two are dropped.
    EXPECT_EQ(catalog.TypeCount, 27);
    EXPECT_EQ(catalog.Lookup(0x3F).Name, "");
}

TEST(DecimalToInt32, AcceptsOnlyWholeDecimalNumbersWithin32Bits) {
    // Leading blanks and a plus sign are accepted, but anything after the digits is refused, even
    // a blank. 2147483648 is one above the largest value and fails instead of wrapping round.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"5", true, 5},
        {"-1", true, -1},
        {"+7", true, 7},
        {"  12", true, 12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12 ", false, 0},
        {"1x", false, 0},
        {"0x10", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // 42 marks the variable as untouched: on failure the function must return false and leave
        // the caller's value alone.
        int32_t value = 42;
        EXPECT_EQ(DecimalToInt32(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
    }
}

}  // namespace
