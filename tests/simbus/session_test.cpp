// Port types, sessions, setup and resets.
#include <cstring>

#include "BusFixture.h"

namespace {

using SessionTest = BusFixture;

// Returns the text the driver wrote for a port type, and its return value through `result` if that
// is given. The buffer is filled with 'x' first, so a driver that left it untouched would yield a
// run of x's and not pass for an empty description. strnlen keeps the read inside the buffer even
// if no terminator was written.
std::string TypeText(int16_t type, int16_t* result = nullptr) {
    char text[OVFS_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    const int16_t r = OvGetTypeVersion(type, text);
    if (result) *result = r;
    return std::string(text, strnlen(text, sizeof text));
}

TEST_F(SessionTest, DefaultBenchOffersSerialAndParallelTypesOnly) {
    // Covers the whole range of type numbers, 0 to 15. A type that is not offered must still leave
    // an empty, terminated text besides returning zero or less.
    for (int16_t t = 0; t < 16; ++t) {
        int16_t r = 0;
        const std::string text = TypeText(t, &r);
        if (t == 1) {
            EXPECT_GT(r, 0);
            EXPECT_EQ(text, "COM KS20U-SIM 3.10 2026-12-01 Simulated serial adapter (no hardware)");
        } else if (t == 2) {
            EXPECT_GT(r, 0);
            EXPECT_EQ(text, "LPT KP14E-SIM 3.10 2026-12-01 Simulated parallel adapter (no hardware)");
        } else {
            EXPECT_LE(r, 0) << "type " << t;
            EXPECT_EQ(text, "") << "type " << t;
        }
    }
    char version[OVFS_TEXT_SIZE] = {};
    Get_Version(version);
    EXPECT_STREQ(version, "Duplicon simulated Strandnet driver 3.10 (no hardware)");
}

TEST_F(SessionTest, SessionsOpenOnlyWhereAnAdapterIs) {
    struct Case {
        int16_t port, type;
        bool opens;
    };
    // By default type 1 has ports 0 and 1, and type 2 has port 1 only. The last two rows try a
    // negative port and the first type number beyond the range.
    const Case cases[] = {{0, 1, true},  {1, 1, true},  {2, 1, false},  {1, 2, true},
                          {0, 2, false}, {1, 3, false}, {-1, 1, false}, {1, 16, false}};
    for (const Case& c : cases) {
        const int32_t h = OvExtendedStartSession(c.port, c.type, nullptr);
        EXPECT_EQ(h > 0, c.opens) << "port " << c.port << " type " << c.type;
        if (h > 0) {
            EXPECT_EQ(OvEndSession(h), 1);
        }
    }
    // Sessions that opened were closed in the loop, so a count above zero would mean that a
    // refused start had left one behind.
    EXPECT_EQ(simbus::OpenSessionCount(), 0);
}

TEST_F(SessionTest, PortsFileReplacesTheDefaults) {
    // The type line ends in CR LF on purpose: the carriage return must not become part of the
    // description compared below. Type 1 is not listed here, so it disappears along with its
    // adapters.
    bench.WritePorts(
        "# a bench with a USB adapter only\n"
        "type 6 USB KU94-SIM 3.10 2026-12-01 Simulated USB adapter\r\n"
        "adapter 6 3\n");
    int16_t r = 0;
    EXPECT_EQ(TypeText(6, &r), "USB KU94-SIM 3.10 2026-12-01 Simulated USB adapter");
    EXPECT_GT(r, 0);
    TypeText(1, &r);
    EXPECT_LE(r, 0);
    EXPECT_LE(OvExtendedStartSession(0, 1, nullptr), 0);
    // The arguments are port, then type, the reverse of the file's "adapter 6 3", which puts the
    // type first.
    Open(3, 6);
}

TEST(PortsFileTest, ErrorsNameTheFileAndTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"type 1 COM A 1 2 rest\nadaptor 1 0\n", 2, "unknown word 'adaptor'"},
        {"type 16 COM A 1 2 rest\n", 1, "0 to 15"},
        {"type 1\n", 1, "needs a description"},
        {"type 1 COM A\ntype 1 LPT B\n", 2, "given twice"},
        {"type 1 COM A\nadapter 1 x\n", 2, "port number"},
        {"type 1 COM A\n\nadapter 2 0\n", 3, "no 'type' line"},
        {"type 1 COM A\nfault 1 0 setup-zero often\n", 2, "setup-zero [TIMES]"},
        {"type 1 COM A\nfault 1 0 noise 5\n", 2, "unknown port fault 'noise'"},
    };
    for (const Case& c : cases) {
        SimBench bench;
        SimBench::WriteFile(bench.Folder() / "ports.txt", c.text);
        const std::string error = simbus::LoadBench(bench.Folder().string());
        const std::string where =
            (bench.Folder() / "ports.txt").string() + ":" + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match only at the start, so the message has to
        // begin with the file and line.
        EXPECT_EQ(error.rfind(where, 0), 0u) << c.text << "\n" << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << "\n" << error;
        // The driver goes on with the default ports and says what is wrong.
        char version[OVFS_TEXT_SIZE] = {};
        Get_Version(version);
        EXPECT_NE(std::string(version).find("BENCH ERROR: " + where), std::string::npos) << version;
        // Reuses `version` as the output buffer, so it must come after the check on the error
        // text. In the row whose only line is a bad type 16, nothing but the default ports can
        // make type 1 answer.
        EXPECT_GT(OvGetTypeVersion(1, version), 0);
    }
}

TEST_F(SessionTest, UnknownAndClosedHandlesFailWithoutHarm) {
    bench.AddDevice(kRam, "");
    Open();
    // Copied before Close so that the value tried below is a handle that really was open once.
    const int32_t closed = handle;
    Close();
    unsigned char block[4] = {0xF0, 0, 0, 0xFF};
    unsigned char page[40] = {};
    int16_t work = 8;
    auto rom = RomEntries(kRam);
    // The bounds differ by call. A reset answers 0 on an empty bus, so a bad handle must give a
    // negative value to be told apart; for calls such as OvNext and OvAccess, where 1 is success,
    // anything below 1 counts as failure.
    for (int32_t h : {closed, 0, -3, 12345}) {
        EXPECT_LT(OvEndSession(h), 0);
        EXPECT_LT(OvSetup(h), 0);
        EXPECT_LT(OvTouchReset(h), 0);
        EXPECT_LT(OvTouchByte(h, 0xFF), 0);
        EXPECT_LT(OvBlockStream(h, block, 4), 0);
        EXPECT_LT(OvNext(h, state.data()), 1);
        EXPECT_LT(OvRom(h, state.data(), rom.data()), 1);
        EXPECT_LT(OvAccess(h, state.data()), 1);
        EXPECT_LT(OvStrongAccess(h, state.data()), 1);
        EXPECT_LT(OvExtendedReadPage(h, state.data(), 0, page, 0), 1);
        EXPECT_LT(OvProgramByte(h, state.data(), 0, 0, 0, &work, 0), 1);
    }
    // Null buffers are refused, not followed.
    Open();
    // The session is valid here, so the null pointer is the only reason left to refuse these
    // calls.
    EXPECT_LT(OvNext(handle, nullptr), 1);
    EXPECT_LT(OvRom(handle, state.data(), nullptr), 1);
    EXPECT_LT(OvBlockStream(handle, nullptr, 3), 0);
    EXPECT_LT(OvExtendedReadPage(handle, state.data(), 0, nullptr, 0), 1);
    EXPECT_LT(Get_Version(nullptr), 0);
}

TEST_F(SessionTest, SetupAnswersOneAndResetsTellWhetherDevicesArePresent) {
    Open();
    EXPECT_EQ(OvSetup(handle), 1);
    const uint32_t before = simbus::NowMs();
    EXPECT_EQ(OvTouchReset(handle), 0);  // nothing on the bus
    // A reset takes 2 ms of simulated time even when no device answers. The clock is virtual, so
    // the exact figure can be tested.
    EXPECT_EQ(simbus::NowMs() - before, 2u);
    Close();

    bench.AddDevice(kRam, "");
    Open();
    EXPECT_EQ(OvTouchReset(handle), 1);
    // The new device goes to the spare folder, off the bus, and the reset must go on reporting the
    // one that is there.
    bench.AddDevice(kEeprom, "", /*onBus=*/false);
    EXPECT_EQ(OvTouchReset(handle), 1);
}

TEST(VirtualClockTest, MovesOnlyWhenToldOrWhenHardwareTakesTime) {
    SimBench bench;
    const uint32_t start = simbus::NowMs();
    char text[OVFS_TEXT_SIZE];
    Get_Version(text);
    OvGetTypeVersion(1, text);
    // Asking for version texts costs no simulated time, unlike a reset, so the clock must stand
    // exactly where it did.
    EXPECT_EQ(simbus::NowMs(), start);
    simbus::AdvanceMs(7);
    EXPECT_EQ(simbus::NowMs(), start + 7);
}

}  // namespace
