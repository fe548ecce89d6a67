/*
 * Checks the text rows that AboutVersionRows builds from a table of driver functions. Each row
 * test fills a DriverTable with fake functions, or leaves it empty, and compares the rows as whole
 * strings. The fakes note their calls in counters shared by the file, so a test that checks those
 * counters has to reset them first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/Aboutun.h"

namespace {

std::vector<int> typesAsked;
int mainCalls = 0;

int16_t OVFS_CALL MainVersion(char* text) {
    ++mainCalls;
    std::strcpy(text, "Ovrik 3.00 (simulated)");
    return 1;
}

// Port-type drivers for types 1 and 5 only; type 3 answers with a negative
// result and leaves text behind that must not show.
int16_t OVFS_CALL TypeVersion(int16_t portType, char* text) {
    typesAsked.push_back(portType);
    switch (portType) {
        case 1:
            std::strcpy(text, "SER KS20 3.00 2001-05-01");
            return 1;
        case 5:
            std::strcpy(text, "PAR KP14 3.00 2001-05-01");
            // A result above zero counts as an answer whatever its size, so this 7 is listed just
            // like the 1 of type 1.
            return 7;
        case 3:
            std::strcpy(text, "stale");
            return -3;
        default:
            return 0;
    }
}

int16_t OVFS_CALL OnlyTypeZero(int16_t portType, char* text) {
    if (portType != 0) return 0;
    std::strcpy(text, "USB 3.00");
    return 1;
}

// A driver that fills the whole buffer without a terminating zero.
int16_t OVFS_CALL Unterminated(char* text) {
    std::memset(text, 'v', OVFS_TEXT_SIZE);
    return 1;
}

TEST(About, CaptionFollowsTheProgramName) {
    EXPECT_EQ(AboutCaption("Duplicon"), "Duplicon About");
    EXPECT_STREQ(AboutVersionText, "Version 3.10Beta9");
}

TEST(About, MainDriverThenAnsweringPortTypesInOrder) {
    typesAsked.clear();
    mainCalls = 0;
    DriverTable driver;
    driver.Get_Version = MainVersion;
    driver.OvGetTypeVersion = TypeVersion;
    const auto rows = AboutVersionRows(driver);
    EXPECT_EQ(rows, (std::vector<std::string>{"Main Driver: Ovrik 3.00 (simulated)",
                                              "Type 1: SER KS20 3.00 2001-05-01",
                                              "Type 5: PAR KP14 3.00 2001-05-01"}));
    EXPECT_EQ(mainCalls, 1);
    std::vector<int> expected;
    // Types 0 to 15 are each asked once in rising order; the negative result of type 3 must not
    // end the search early.
    for (int t = 0; t <= 15; ++t) expected.push_back(t);
    EXPECT_EQ(typesAsked, expected);
}

TEST(About, TypeZeroIsListedWithItsNumber) {
    DriverTable driver;
    driver.Get_Version = MainVersion;
    driver.OvGetTypeVersion = OnlyTypeZero;
    EXPECT_EQ(AboutVersionRows(driver),
              (std::vector<std::string>{"Main Driver: Ovrik 3.00 (simulated)", "Type 0: USB 3.00"}));
}

TEST(About, MissingOrMisbehavingDriverFunctionsStillGiveTheMainRow) {
    // With no functions set the main row is still there, only without text after the label.
    EXPECT_EQ(AboutVersionRows(DriverTable{}), (std::vector<std::string>{"Main Driver: "}));

    DriverTable driver;
    driver.Get_Version = Unterminated;
    const auto rows = AboutVersionRows(driver);
    ASSERT_EQ(rows.size(), 1u);
    // The last byte of the buffer goes to the terminator, so one character fewer than the driver
    // wrote is shown.
    EXPECT_EQ(rows[0], "Main Driver: " + std::string(OVFS_TEXT_SIZE - 1, 'v'));
}

}  // namespace
