// The scratchpad page writer on the simulated bus: the bytes it sends, the
// read-back and copy-status checks per memory type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simbus/SimControl.h"
#include "support/BusTap.h"
#include "support/CurrentDevice.h"
#include "support/SimBench.h"
#include "write/PageWriter.h"

namespace {

const std::string Ram16 = "F200000000123404";      // PK04: memory type 1, 16 pages
const std::string Eeprom = "F300000000123414";     // PK14: memory type 3, 1 page
const std::string Counter16 = "F40000000012341A";  // PK1A: memory type 4, 16 pages

std::vector<uint8_t> Pattern(int seed) {
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed * 29 + static_cast<int>(i) * 7 + 3);
    return bytes;
}

// A bench with one destination, made current as discovery would leave it.
class PageWriterTest : public CurrentDeviceTest {};

std::vector<int> Reads(const BusTap& tap) {
    std::vector<int> answers;
    for (const auto& e : tap.Of("OvTouchByte"))
        if (e.Args[1] == 0xFF) answers.push_back(e.Result);
    return answers;
}

TEST_F(PageWriterTest, PageFiveGoesThroughTheScratchpadWithItsAddress) {
    Use(Ram16);
    const auto data = Pattern(5);
    BusTap tap(g);
    EXPECT_EQ(WritePage(g, 1, 5, data.data(), 32), 1);

    std::vector<int> expected{0x0F, 0xA0, 0x00};
    expected.insert(expected.end(), data.begin(), data.end());
    expected.push_back(0xAA);
    expected.insert(expected.end(), 3 + 32, 0xFF);
    expected.insert(expected.end(), {0x55, 0xA0, 0x00, 0x1F, 0xFF});
    EXPECT_EQ(tap.TouchedBytes(), expected);

    // Header A0 00 1F, the data, then the copy status.
    std::vector<int> answers{0xA0, 0x00, 0x1F};
    answers.insert(answers.end(), data.begin(), data.end());
    answers.push_back(0x00);
    EXPECT_EQ(Reads(tap), answers);

    std::vector<std::string> selections;
    for (const auto& name : tap.Names())
        if (name == "OvAccess" || name == "OvStrongAccess") selections.push_back(name);
    EXPECT_EQ(selections, (std::vector<std::string>{"OvStrongAccess", "OvAccess", "OvStrongAccess"}));
    EXPECT_EQ(tap.Of("OvExtendedStartSession").size(), 1u);
    EXPECT_EQ(tap.Names().back(), "OvEndSession");
    EXPECT_EQ(*simbus::PageData(Ram16, 5), data);
}

TEST_F(PageWriterTest, EepromTakesOneAddressByteAndWaitsAfterTheCopy) {
    Use(Eeprom);
    const auto data = Pattern(1);
    BusTap tap(g);
    EXPECT_EQ(WritePage(g, 3, 0, data.data(), 32), 1);

    std::vector<int> expected{0x0F, 0x00};
    expected.insert(expected.end(), data.begin(), data.end());
    expected.insert(expected.end(), {0xAA, 0x00});
    expected.insert(expected.end(), 32, 0xFF);
    expected.insert(expected.end(), {0x55, ValidationCode});
    EXPECT_EQ(tap.TouchedBytes(), expected);  // no status read after the code
    EXPECT_EQ(*simbus::PageData(Eeprom, 0), data);

    // The EEPROM's programming time passes before the session ends.
    const auto touches = tap.Of("OvTouchByte");
    const auto end = tap.Of("OvEndSession");
    ASSERT_FALSE(touches.empty());
    ASSERT_EQ(end.size(), 1u);
    EXPECT_GE(end[0].At - touches.back().At, 2u);
}

TEST_F(PageWriterTest, CopyStatusRulesPerMemoryType) {
    struct StatusCase {
        int16_t memType;
        int status;
        int16_t expected;
    };
    const StatusCase cases[] = {
        {4, 0xAA, 1},           {4, 0x55, 1},           {4, 0xA3, 1},           {4, 0x5F, 1},
        {4, 0x00, WrongAnswer}, {4, 0xFF, WrongAnswer}, {4, 0x6A, WrongAnswer}, {4, 0xB5, WrongAnswer},
        {1, 0x00, 1},           {1, 0x0F, 1},           {1, 0x10, WrongAnswer}, {1, 0x80, WrongAnswer},
        {1, 0xF0, WrongAnswer}, {1, 0xFF, WrongAnswer},
    };
    Use(Ram16);
    const auto data = Pattern(2);
    for (const auto& c : cases) {
        SCOPED_TRACE("memory type " + std::to_string(c.memType) + ", status " + std::to_string(c.status));
        BusTap tap(g);
        // The device answers what it answers; the status byte the writer sees
        // is replaced: the fifth byte after the copy's own selection.
        int sinceCopy = -1;
        tap.TouchByte = [&](int32_t s, int16_t sent) {
            const int16_t real = tap.Real.OvTouchByte(s, sent);
            const bool afterSelection = tap.Events[tap.Events.size() - 2].Name == "OvStrongAccess";
            if (sent == 0x55 && afterSelection) {
                sinceCopy = 0;
            } else if (sinceCopy >= 0 && ++sinceCopy == 4) {
                return static_cast<int16_t>(c.status);
            }
            return real;
        };
        EXPECT_EQ(WritePage(g, c.memType, 3, data.data(), 32), c.expected);
        EXPECT_EQ(sinceCopy, 4);
    }
}

TEST_F(PageWriterTest, ReadBackFailures) {
    struct ReadBackCase {
        const char* name;
        std::vector<std::string> faults;
        int16_t expected;
        bool copySent;  // only a read-back that passed is copied
    };
    const ReadBackCase cases[] = {
        {"a data byte differs", {"scratchpad-readback 1"}, -2, false},
        {"a data byte differs after a wrong header",
         {"scratchpad-header 1", "scratchpad-readback 1"},
         -2,
         false},
        // Selected, then answering wrongly: counted, unlike a device that is
        // not there.
        {"wrong header alone", {"scratchpad-header 1"}, WrongAnswer, false},
        {"copy refused", {"copy-status 1"}, WrongAnswer, true},
    };
    Use(Ram16);
    const auto data = Pattern(7);
    int16_t page = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++page;
        for (const auto& f : c.faults) ASSERT_EQ(simbus::SetDeviceFault(Ram16, f), "");
        simbus::ResetCounters();

        EXPECT_EQ(WritePage(g, 1, page, data.data(), 32), c.expected);
        EXPECT_EQ(*simbus::PageData(Ram16, page), std::vector<uint8_t>(32, 0));
        EXPECT_EQ(simbus::CommandCount(Ram16, 0x55), c.copySent ? 1 : 0);
        EXPECT_EQ(simbus::OpenSessionCount(), 0);

        // The next attempt writes the page whole and succeeds.
        simbus::ClearFaults();
        EXPECT_EQ(WritePage(g, 1, page, data.data(), 32), 1);
        EXPECT_EQ(*simbus::PageData(Ram16, page), data);
    }
}

TEST_F(PageWriterTest, CounterDeviceCopiesAndCountsTheWrite) {
    Use(Counter16);
    const auto data = Pattern(9);
    EXPECT_EQ(WritePage(g, 4, 15, data.data(), 32), 1);
    EXPECT_EQ(*simbus::PageData(Counter16, 15), data);
    EXPECT_EQ(simbus::CopyCounter(Counter16, 15), 1u);
}

TEST_F(PageWriterTest, DestinationGoneOrNoSession) {
    Use(Ram16);
    const auto data = Pattern(4);
    {
        ASSERT_TRUE(simbus::Pull(Ram16));
        BusTap tap(g);
        EXPECT_EQ(WritePage(g, 1, 0, data.data(), 32), -1);
        EXPECT_TRUE(tap.TouchedBytes().empty());
        EXPECT_EQ(tap.Names().back(), "OvEndSession");
        ASSERT_TRUE(simbus::Plug(Ram16));
    }
    {
        g.PortNum = 7;  // no adapter there
        BusTap tap(g);
        EXPECT_EQ(WritePage(g, 1, 0, data.data(), 32), -200);
        EXPECT_EQ(tap.Names(), std::vector<std::string>{"OvExtendedStartSession"});
    }
}

// What the writer sends for the write and the read-back columns.
std::vector<int> WriteBytes(int16_t memType, int lo, int hi, const std::vector<uint8_t>& data) {
    std::vector<int> bytes{0x0F, lo};
    if (memType != 3) bytes.push_back(hi);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<int> ReadBackBytes(int16_t memType, int lo, size_t length) {
    std::vector<int> bytes{0xAA};
    if (memType == 3) {
        bytes.push_back(lo);
    } else {
        bytes.insert(bytes.end(), 3, 0xFF);
    }
    bytes.insert(bytes.end(), length, 0xFF);
    return bytes;
}

// A broken exchange while the data go out ends the data there, but is no
// error of its own: the read-back decides. Here the bus answers the
// read-back and the copy as a device that got every byte would.
TEST_F(PageWriterTest, BrokenDataExchangeStopsTheDataButTheReadBackDecides) {
    Use(Ram16);
    const auto data = Pattern(6);
    const size_t failAt = 4;  // data byte whose exchange fails
    std::vector<int> answers{0xC0, 0x00, 0x1F};
    answers.insert(answers.end(), data.begin(), data.end());
    answers.push_back(0x00);  // copy status
    BusTap tap(g);
    size_t touches = 0, nextAnswer = 0;
    bool broken = false;
    tap.TouchByte = [&](int32_t s, int16_t sent) -> int16_t {
        if (broken) {
            if (sent != 0xFF) return sent;
            return nextAnswer < answers.size() ? static_cast<int16_t>(answers[nextAnswer++]) : int16_t{-1};
        }
        const int16_t real = tap.Real.OvTouchByte(s, sent);
        if (++touches == 3 + failAt + 1) {
            broken = true;
            return -1;
        }
        return real;
    };
    EXPECT_EQ(WritePage(g, 1, 6, data.data(), 32), 1);

    std::vector<int> expected{0x0F, 0xC0, 0x00};
    expected.insert(expected.end(), data.begin(), data.begin() + failAt + 1);
    const auto readBack = ReadBackBytes(1, 0xC0, 32);
    expected.insert(expected.end(), readBack.begin(), readBack.end());
    expected.insert(expected.end(), {0x55, 0xC0, 0x00, 0x1F, 0xFF});
    EXPECT_EQ(tap.TouchedBytes(), expected);
    EXPECT_EQ(nextAnswer, answers.size());

    // The read-back's selection follows the failed exchange directly.
    const auto names = tap.Names();
    size_t failed = 0;
    for (size_t i = 0; i < tap.Events.size(); ++i)
        if (tap.Events[i].Name == "OvTouchByte" && tap.Events[i].Result < 0) failed = i;
    ASSERT_LT(failed + 1, names.size());
    EXPECT_EQ(names[failed + 1], "OvAccess");
}

// A selection that fails ends the work: nothing more goes on the bus, and
// the session is closed. For the copy's selection that is our own choice: a
// copy command on a bus where no device answered would reach nobody, so we
// do not send it; for the EEPROM that also means no validation code and no
// programming wait, since nothing was started.
TEST_F(PageWriterTest, FailedSelectionSendsNothingMore) {
    struct SelectionCase {
        const char* name;
        std::string rom;
        int16_t memType;
        const char* selection;  // the call that fails
        int occurrence;         // which of its calls in the page
        bool readBackSent;
    };
    const SelectionCase cases[] = {
        {"read-back selection, memory type 1", Ram16, 1, "OvAccess", 1, false},
        {"read-back selection, memory type 3", Eeprom, 3, "OvAccess", 1, false},
        {"copy selection, memory type 1", Ram16, 1, "OvStrongAccess", 2, true},
        {"copy selection, memory type 4", Counter16, 4, "OvStrongAccess", 2, true},
        {"copy selection, memory type 3", Eeprom, 3, "OvStrongAccess", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.rom);
        const auto data = Pattern(3);
        BusTap tap(g);
        int calls = 0;
        const auto failing = [&](auto real) {
            return [&, real](int32_t s, void* state) -> int16_t {
                if (++calls == c.occurrence) return 0;
                return (tap.Real.*real)(s, state);
            };
        };
        if (std::string(c.selection) == "OvAccess")
            tap.Access = failing(&DriverTable::OvAccess);
        else
            tap.StrongAccess = failing(&DriverTable::OvStrongAccess);

        EXPECT_EQ(WritePage(g, c.memType, 0, data.data(), 32), -1);

        auto expected = WriteBytes(c.memType, 0x00, 0x00, data);
        if (c.readBackSent) {
            const auto readBack = ReadBackBytes(c.memType, 0x00, 32);
            expected.insert(expected.end(), readBack.begin(), readBack.end());
        }
        EXPECT_EQ(tap.TouchedBytes(), expected);
        const auto names = tap.Names();
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], c.selection);
        EXPECT_EQ(names.back(), "OvEndSession");
        const auto& selected = tap.Events[tap.Events.size() - 2];
        EXPECT_EQ(tap.Events.back().At, selected.At) << "no wait after a failed selection";
        EXPECT_EQ(*simbus::PageData(c.rom, 0), std::vector<uint8_t>(32, 0));
        EXPECT_EQ(simbus::OpenSessionCount(), 0);
    }
}

// A destination pulled at the copy command never copies its scratchpad: the
// page keeps its old bytes, so the row must not count as written, whatever
// the memory type. Pulled right after the copy took, the page is written.
TEST_F(PageWriterTest, DestinationPulledAtTheCopyCommandIsNotWritten) {
    struct PullCase {
        const char* name;
        std::string rom;
        int16_t memType;
        int afterCopyBytes;  // bytes of the copy the device still gets
        int16_t expected;
        bool copied;  // the device got the whole copy command
    };
    const PullCase cases[] = {
        // Gone after its selection, the device's answers are wrong ones; the
        // next step finds it gone (-1).
        {"EEPROM, gone after the copy command", Eeprom, 3, 1, WrongAnswer, false},
        {"EEPROM, gone after the validation code", Eeprom, 3, 2, 1, true},
        {"memory type 1, gone after the copy command", Ram16, 1, 1, WrongAnswer, false},
        {"memory type 4, gone after the address", Counter16, 4, 3, WrongAnswer, false},
        // Copied, but no status tells so: the page is written again.
        {"memory type 1, gone after the ending offset", Ram16, 1, 4, WrongAnswer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.rom);
        const auto data = Pattern(11);
        const size_t before =
            WriteBytes(c.memType, 0, 0, data).size() + ReadBackBytes(c.memType, 0, 32).size();
        ASSERT_EQ(
            simbus::SetDeviceFault(c.rom, "pull-after-bytes " + std::to_string(before + c.afterCopyBytes)),
            "");

        EXPECT_EQ(WritePage(g, c.memType, 0, data.data(), 32), c.expected);
        EXPECT_FALSE(simbus::OnBus(c.rom));
        EXPECT_EQ(simbus::CommandCount(c.rom, 0x55), 1);
        EXPECT_EQ(*simbus::PageData(c.rom, 0), c.copied ? data : std::vector<uint8_t>(32, 0));
        EXPECT_EQ(simbus::OpenSessionCount(), 0);

        // Plugged again, the page is written whole.
        ASSERT_TRUE(simbus::Plug(c.rom));
        EXPECT_EQ(WritePage(g, c.memType, 0, data.data(), 32), 1);
        EXPECT_EQ(*simbus::PageData(c.rom, 0), data);
    }
}

// A byte exchange the driver fails ends the page there with the driver's
// result: -1 when the device did not answer, any other failure as it came.
// Nothing more is sent, and the EEPROM's programming wait is kept only once
// its validation code went out.
TEST_F(PageWriterTest, FailedExchangeOfTheReadBackOrCopyIsPassedOn) {
    struct ExchangeCase {
        const char* name;
        std::string rom;
        int16_t memType;
        size_t failAt;  // index of the failing exchange among the page's bytes
        int16_t driverResult;
        bool waits;
        bool copied;  // the device got the whole copy command
    };
    // EEPROM: 0F, address and 32 data bytes (0..33), AA and the echo (34,
    // 35), 32 data (36..67), then 55 (68) and the code (69). Memory types 1
    // and 4: 0F, two address bytes and 32 data (0..34), AA (35), header
    // (36..38), 32 data (39..70), then 55 (71), the address and offset
    // (72..74) and the status (75).
    const ExchangeCase cases[] = {
        {"EEPROM address echo", Eeprom, 3, 35, -9, false, false},
        {"EEPROM copy command", Eeprom, 3, 68, -9, false, false},
        {"EEPROM validation code, no answer", Eeprom, 3, 69, -1, true, false},
        {"EEPROM validation code, other failure", Eeprom, 3, 69, -9, true, false},
        {"memory type 1 header", Ram16, 1, 37, -9, false, false},
        {"memory type 1 data read-back", Ram16, 1, 45, -1, false, false},
        {"memory type 1 copy address", Ram16, 1, 73, -9, false, false},
        {"memory type 4 copy command", Counter16, 4, 71, -1, false, false},
        {"memory type 4 status", Counter16, 4, 75, -9, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.rom);
        const auto data = Pattern(12);
        BusTap tap(g);
        size_t touches = 0;
        tap.TouchByte = [&](int32_t s, int16_t sent) -> int16_t {
            if (touches++ == c.failAt) return c.driverResult;
            return tap.Real.OvTouchByte(s, sent);
        };
        EXPECT_EQ(WritePage(g, c.memType, 0, data.data(), 32), c.driverResult);

        EXPECT_EQ(touches, c.failAt + 1) << "nothing is sent after the failure";
        const auto names = tap.Names();
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], "OvTouchByte");
        EXPECT_EQ(names.back(), "OvEndSession");
        const uint32_t waited = tap.Events.back().At - tap.Events[tap.Events.size() - 2].At;
        if (c.waits) {
            EXPECT_GE(waited, 2u);
        } else {
            EXPECT_EQ(waited, 0u);
        }
        EXPECT_EQ(*simbus::PageData(c.rom, 0), c.copied ? data : std::vector<uint8_t>(32, 0));
        EXPECT_EQ(simbus::OpenSessionCount(), 0);
    }
}

// The EEPROM echoes the one address byte of the read-back; a wrong echo
// fails the page, but the data are still read back in full.
TEST_F(PageWriterTest, EepromAddressEchoMustMatch) {
    Use(Eeprom);
    const auto data = Pattern(8);
    BusTap tap(g);
    bool afterReadCommand = false;
    tap.TouchByte = [&](int32_t s, int16_t sent) -> int16_t {
        const int16_t real = tap.Real.OvTouchByte(s, sent);
        const bool echo = afterReadCommand;
        // The read command is the first byte after the read-back's selection.
        afterReadCommand = sent == 0xAA && tap.Events[tap.Events.size() - 2].Name == "OvAccess";
        return echo ? static_cast<int16_t>(real ^ 0x01) : real;
    };
    EXPECT_EQ(WritePage(g, 3, 0, data.data(), 32), WrongAnswer);

    auto expected = WriteBytes(3, 0x00, 0x00, data);
    const auto readBack = ReadBackBytes(3, 0x00, 32);
    expected.insert(expected.end(), readBack.begin(), readBack.end());
    EXPECT_EQ(tap.TouchedBytes(), expected);
    EXPECT_EQ(simbus::CommandCount(Eeprom, 0x55), 0);
    EXPECT_EQ(*simbus::PageData(Eeprom, 0), std::vector<uint8_t>(32, 0));
}

}  // namespace
