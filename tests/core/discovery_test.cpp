#include "bus/Discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simbus/SimControl.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"

namespace {

// ROM texts as the program shows them: entry 7 first, family code last. The
// bus meets devices in the order of these texts.
const std::string kPuckletA = "3A00000012345614";
const std::string kPuckletB = "C300000065432109";

// Entries 5 and 6 of a family-0x81 device decide whether it is passed over.
std::string Family81(int entry5, int entry6) {
    RomNumber rom{0x81, 0x01, 0x00, 0x00, 0x00, static_cast<int16_t>(entry5), static_cast<int16_t>(entry6),
                  0x1F};
    return RomText(rom);
}

class DiscoveryTest : public ::testing::Test {
protected:
    SimBench bench;
    GenGlob& g = bench.Glob();
    ScriptedOperator op;
    RomNumber Rom{};
    std::vector<bool> timer;
    std::function<void(bool)> setTimer = [this](bool on) { timer.push_back(on); };

    FindOutcome Find(const std::string& required = "") { return FindPart(g, Rom, required, op, setTimer); }

    // The ROM texts of the devices found in `attempts` attempts, in order.
    std::vector<std::string> FoundIn(int attempts, const std::string& required = "") {
        std::vector<std::string> found;
        for (int i = 0; i < attempts; ++i)
            if (Find(required) == FindOutcome::Found) found.push_back(RomText(Rom));
        return found;
    }

    // The ROM number the driver holds as current in StateBuf, read in a
    // session of its own as the reader and writers would address it.
    std::string CurrentDevice() {
        EXPECT_TRUE(g.OpenSession());
        RomNumber current{};
        g.Driver.OvRom(g.SessionHandle, g.State(), current.data());
        g.CloseSession();
        return RomText(current);
    }
};

TEST_F(DiscoveryTest, DevicesAreFoundInTurnAcrossAttempts) {
    bench.AddDevice(kPuckletB, "");
    bench.AddDevice(kPuckletA, "");
    EXPECT_EQ(FoundIn(6), (std::vector<std::string>{kPuckletA, kPuckletB, kPuckletA, kPuckletB}));
    EXPECT_EQ(simbus::OpenSessionCount(), 0);
}

TEST_F(DiscoveryTest, DeviceFoundStaysCurrentForLaterSessions) {
    bench.AddDevice(kPuckletA, "");
    bench.AddDevice(kPuckletB, "");
    ASSERT_EQ(Find(), FindOutcome::Found);
    ASSERT_EQ(Find(), FindOutcome::Found);
    EXPECT_EQ(RomText(Rom), kPuckletB);
    EXPECT_EQ(CurrentDevice(), kPuckletB);
}

TEST_F(DiscoveryTest, EmptyBusFindsNothingSilently) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Find(), FindOutcome::EndOfSearch);
    EXPECT_TRUE(op.events.empty());
    EXPECT_EQ(simbus::CallCount("OvEndSession"), 3);
    EXPECT_EQ(simbus::CallCount("OvRom"), 0);
}

TEST_F(DiscoveryTest, Family81DevicePassedOverWhileThePuckletBehindItIsFound) {
    const std::string skipped = Family81(0x0F, 0x00);
    ASSERT_LT(skipped, kPuckletA) << "the family-0x81 device must be met first";
    bench.AddDevice(skipped, "");
    bench.AddDevice(kPuckletA, "");

    EXPECT_EQ(Find(), FindOutcome::NotFound);
    EXPECT_EQ(RomText(Rom), skipped) << "the device was met, and passed over";
    EXPECT_EQ(Find(), FindOutcome::Found);
    EXPECT_EQ(RomText(Rom), kPuckletA);
    EXPECT_EQ(FoundIn(6), (std::vector<std::string>{kPuckletA, kPuckletA}));
    EXPECT_TRUE(op.events.empty());
}

TEST_F(DiscoveryTest, OnlyTheOneKindOfFamily81DeviceIsPassedOver) {
    struct Case {
        int family;
        int entry5;
        int entry6;
        bool passedOver;
    };
    const Case cases[] = {
        {0x81, 0x0F, 0x00, true},  {0x81, 0x00, 0x00, true},  {0x81, 0x10, 0x00, false},
        {0x81, 0x0F, 0x01, false}, {0x81, 0xF0, 0x00, false}, {0x01, 0x00, 0x00, false},
    };
    for (const auto& c : cases) {
        RomNumber rom{static_cast<int16_t>(c.family), 1,   0, 0, 0, static_cast<int16_t>(c.entry5),
                      static_cast<int16_t>(c.entry6), 0x1F};
        EXPECT_EQ(PassedOver(rom), c.passedOver) << RomText(rom);

        // The device alone on the bus, met by a fresh search.
        const std::string text = RomText(rom);
        bench.AddDevice(text, "");
        g.StateBuf.fill(0);
        EXPECT_EQ(Find(), c.passedOver ? FindOutcome::NotFound : FindOutcome::Found) << text;
        EXPECT_EQ(RomText(Rom), text);
        ASSERT_TRUE(simbus::Pull(text));
    }
}

TEST_F(DiscoveryTest, RequiredNumberDecides) {
    struct Case {
        const char* required;
        bool matches;
    };
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"C300000065432109", true},
        {"c300000065432109", true},
        {"  C300000065432109  ", true},
        {"\tC300000065432109\r\n", true},
        {"09214365000000C3", false},  // family code first: the bytes reversed
        {"C300000065432108", false},
        {"C30000006543210G", false},  // not hexadecimal, never matches
    };
    bench.AddDevice(kPuckletB, "");
    for (const auto& c : cases) {
        // A whole pass over the bus, twice: the device and the end of the pass.
        const auto found = FoundIn(4, c.required);
        const std::vector<std::string> expected =
            c.matches ? std::vector<std::string>{kPuckletB, kPuckletB} : std::vector<std::string>{};
        EXPECT_EQ(found, expected) << '"' << c.required << '"';
    }
    EXPECT_TRUE(op.events.empty()) << "a sixteen-character number is never reported";
    EXPECT_TRUE(timer.empty());
}

TEST_F(DiscoveryTest, WrongLengthReportedOnlyOnceADeviceIsMet) {
    const std::string typed = " C30000006543210 ";  // fifteen characters once trimmed
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Find(typed), FindOutcome::EndOfSearch);
    EXPECT_TRUE(op.events.empty());

    bool timerOffDuringMessage = false;
    op.onModal = [&](const std::string&) { timerOffDuringMessage = !timer.empty() && !timer.back(); };
    bench.AddDevice(kPuckletB, "");
    EXPECT_EQ(Find(typed), FindOutcome::WrongLength);
    EXPECT_EQ(op.events,
              (std::vector<std::string>{
                  "plain:ERROR, the specified ROM number  C30000006543210  is not the correct length: a ROM "
                  "number is 16 hexadecimal digits"}));
    EXPECT_TRUE(timerOffDuringMessage);
    EXPECT_EQ(timer, (std::vector<bool>{false, true}));
    EXPECT_EQ(simbus::OpenSessionCount(), 0);
}

TEST_F(DiscoveryTest, WrongLengthNotReportedForDevicePassedOver) {
    bench.AddDevice(Family81(0x0F, 0x00), "");
    // Passed over, then the end of the pass, twice.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Find("ABC"), i % 2 == 0 ? FindOutcome::NotFound : FindOutcome::EndOfSearch);
    EXPECT_TRUE(op.events.empty());
}

TEST_F(DiscoveryTest, AnyOtherLengthIsWrong) {
    bench.AddDevice(kPuckletB, "");
    for (const char* typed : {"C", "C30000006543210", "C3000000654321090", "C3000000 65432109"}) {
        op.Clear();
        ASSERT_EQ(FindOutcome::WrongLength, Find(typed)) << typed;
        EXPECT_EQ(op.Matching("plain:").size(), 1u);
        Find();  // step past the end of the pass
    }
}

TEST_F(DiscoveryTest, LengthCountsCharactersNotBytes) {
    bench.AddDevice(kPuckletB, "");
    // Sixteen characters, one of them two bytes long: compared, never matching.
    EXPECT_EQ(Find("C30000006543210\xC3\x89"), FindOutcome::NotFound);
    EXPECT_TRUE(op.events.empty());
    Find();  // step past the end of the pass
    // Fifteen characters in sixteen bytes: the wrong length.
    EXPECT_EQ(Find("C3000000654321\xC3\x89"), FindOutcome::WrongLength);
    EXPECT_EQ(op.Matching("plain:").size(), 1u);
}

TEST_F(DiscoveryTest, NoSessionMeansNoFurtherDriverCall) {
    bench.AddDevice(kPuckletA, "");
    ASSERT_EQ(simbus::SetPortFault(1, 0, "refuse-session 2"), "");
    simbus::ResetCounters();
    EXPECT_EQ(Find(), FindOutcome::NotFound);
    EXPECT_EQ(Find(), FindOutcome::NotFound);
    EXPECT_EQ(simbus::CallCount("OvExtendedStartSession"), 2);
    EXPECT_EQ(simbus::CallCount("OvNext"), 0);
    EXPECT_EQ(simbus::CallCount("OvEndSession"), 0);

    EXPECT_EQ(Find(), FindOutcome::Found) << "the port answers again";
    EXPECT_EQ(simbus::CallCount("OvEndSession"), 1);
}

}  // namespace
