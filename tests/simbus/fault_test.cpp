// Injected faults: counted, seeded, and the same from a bench file as from
// the control API.
#include <bit>
#include <filesystem>
#include <functional>

#include "BusFixture.h"

namespace {

namespace fs = std::filesystem;

// ---- ports ------------------------------------------------------------------

struct PortFaultCase {
    // The text without its port, so it serves both as the end of a "fault 1 0" line and as the
    // argument of SetPortFault.
    const char* fault;
    const char* call;          // what is called once per expected result
    std::vector<int> results;  // results in order; for "reset-ms" the duration
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const PortFaultCase& c, std::ostream* os) {
    *os << c.fault;
}

// The bool in the parameter chooses where the fault comes from: true writes it into the ports
// file, false sets it through the control API. Both must give the same results.
class PortFaultTest : public BusFixture,
                      public ::testing::WithParamInterface<std::tuple<PortFaultCase, bool>> {};

TEST_P(PortFaultTest, FiresAsCountedInFileAndFromControl) {
    const auto& [c, fromFile] = GetParam();
    if (fromFile) {
        bench.WritePorts("type 1 COM SIM 3.10 2026-12-01 rest\nadapter 1 0\nadapter 1 1\nfault 1 0 " +
                         std::string(c.fault) + "\n");
    } else {
        ASSERT_EQ(simbus::SetPortFault(1, 0, c.fault), "");
    }
    // Resets need a device on the port to answer with 1.
    bench.AddDevice(kRam, "");
    const std::string call = c.call;
    std::vector<int> seen;
    if (call == "open") {
        for (size_t i = 0; i < c.results.size(); ++i) {
            const int32_t h = OvExtendedStartSession(0, 1, nullptr);
            // Handle values do not matter here, so any valid one becomes 1, while a refusal keeps
            // its own result.
            seen.push_back(h > 0 ? 1 : h);
            // Ends the session at once, so that the next start meets only the injected fault and
            // not a port still in use.
            if (h > 0) OvEndSession(h);
        }
    } else {
        Open();
        for (size_t i = 0; i < c.results.size(); ++i) {
            // This is the simulator's clock, so the measured durations are exact and do not depend
            // on the machine.
            const uint32_t before = simbus::NowMs();
            if (call == "setup") seen.push_back(OvSetup(handle));
            if (call == "reset") seen.push_back(OvTouchReset(handle));
            if (call == "reset-ms") {
                OvTouchReset(handle);
                seen.push_back(static_cast<int>(simbus::NowMs() - before));
            }
        }
        // Other ports are left alone.
        const int32_t other = OvExtendedStartSession(1, 1, nullptr);
        // The fault was set for port 0 only; port 1 must still set up and find its device state
        // normal.
        EXPECT_EQ(OvSetup(other), 1);
        EXPECT_EQ(OvTouchReset(other), 1);
        OvEndSession(other);
    }
    EXPECT_EQ(seen, c.results);
}

// A count after refuse-session or setup-zero limits how often the fault fires; without one, or
// with "always", it goes on. For fail-reset and slow-reset the second number is an interval:
// "fail-reset 3 2" returns 3 on every second reset, and "slow-reset 181 3" takes 181 ms on every
// third and 2 ms on the others. Bool() runs each case once from the file and once from the API.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortFaultTest,
    ::testing::Combine(::testing::Values(PortFaultCase{"refuse-session 2", "open", {0, 0, 1, 1}},
                                         PortFaultCase{"refuse-session", "open", {0, 0, 0}},
                                         PortFaultCase{"setup-zero 3", "setup", {0, 0, 0, 1}},
                                         PortFaultCase{"setup-zero always", "setup", {0, 0, 0, 0, 0}},
                                         PortFaultCase{"setup-result 7 1", "setup", {7, 1}},
                                         PortFaultCase{"fail-reset 3 2", "reset", {1, 3, 1, 3}},
                                         PortFaultCase{"fail-reset -2", "reset", {-2, -2}},
                                         PortFaultCase{
                                             "slow-reset 181 3", "reset-ms", {2, 2, 181, 2, 2, 181}},
                                         PortFaultCase{"slow-reset 400", "reset-ms", {400, 400}}),
                       ::testing::Bool()));

TEST(PortFaultTextTest, BadFaultTextsAreRefused) {
    SimBench bench;
    // Covers an empty text, missing or non-numeric values, a zero interval, a fault that belongs
    // to devices, a surplus argument, and a result too large for 16 bits.
    for (const char* text : {"", "slow-reset", "slow-reset x", "slow-reset 10 0", "fail-reset", "noise 5",
                             "refuse-session 1 2", "setup-result 70000"})
        EXPECT_NE(simbus::SetPortFault(1, 0, text), "") << text;
    EXPECT_NE(simbus::SetDeviceFault(kRam, "noise 5"), "");  // no such device yet
    bench.AddDevice(kRam, "");
    // The same for devices: values missing or out of range, a positive error code, an unknown
    // word, a port fault and a surplus argument.
    for (const char* text : {"noise", "noise 101", "pull-after-bytes -1", "extended-read 1 5",
                             "copy-status never", "refuse-session", "scratchpad-readback 1 2"})
        EXPECT_NE(simbus::SetDeviceFault(kRam, text), "") << text;
    EXPECT_EQ(simbus::SetDeviceFault(kRam, "noise 5"), "");
}

// ---- devices ----------------------------------------------------------------

using DeviceFaultTest = BusFixture;

// The count includes the command: 13 bytes are the three sent for 0xF0 and its address plus ten
// bytes of data. After that nobody answers and the idle bus reads 0xFF. The pull also moves the
// device file to the spare folder, so a new session does not bring the device back; only Plug
// does.
TEST_F(DeviceFaultTest, PulledMidPageTheDeviceStaysAwayUntilPluggedBack) {
    bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)) + "FAULT=pull-after-bytes 13\n");
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0xF0, 0x00, 0x00});
    std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    expected.resize(32, 0xFF);
    EXPECT_EQ(Read(32), expected);
    EXPECT_FALSE(simbus::OnBus(kRam));
    EXPECT_EQ(fs::path(simbus::DeviceFile(kRam)).parent_path(), bench.Folder() / "spare");
    Close();
    Open();
    EXPECT_FALSE(Select(kRam));
    EXPECT_EQ(OvTouchReset(handle), 0);
    Close();

    ASSERT_TRUE(simbus::Plug(kRam));
    Open();
    ASSERT_TRUE(Select(kRam));
    Send({0xF0, 0x00, 0x00});
    EXPECT_EQ(Read(32), Ints(Ramp(1)));  // the fault is spent
}

TEST_F(DeviceFaultTest, PulledDuringABlockCutsItShort) {
    bench.AddDevice(kEeprom, "");
    ASSERT_EQ(simbus::SetDeviceFault(kEeprom, "pull-after-bytes 5"), "");
    Open();
    ASSERT_TRUE(Select(kEeprom));
    std::vector<unsigned char> block = {0x99, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    // Five bytes get through: the command, its address byte and three data bytes. The register
    // takes each byte as it arrives, so 1, 2 and 3 stay although the block was cut short.
    EXPECT_EQ(OvBlockStream(handle, block.data(), 10), 5);
    EXPECT_EQ(simbus::AppRegister(kEeprom), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(OvStrongAccess(handle, state.data()), 0);
}

// Here each programmed byte counts as one, so 17 calls succeed and the last two find no device and
// return -1. What was programmed before the pull must be in memory and in the file.
TEST_F(DeviceFaultTest, EpromPulledWhileProgrammingKeepsWhatWasProgrammed) {
    bench.AddDevice(kEprom, "");
    ASSERT_EQ(simbus::SetDeviceFault(kEprom, "pull-after-bytes 17"), "");
    Open();
    auto rom = RomEntries(kEprom);
    OvRom(handle, state.data(), rom.data());
    int16_t work = 8;
    std::vector<int> results;
    for (int i = 0; i < 19; ++i)
        results.push_back(OvProgramByte(handle, state.data(), 0x00, static_cast<int16_t>(i), 0, &work, 0));
    std::vector<int> expected(17, 1);
    expected.resize(19, -1);
    EXPECT_EQ(results, expected);
    Close();
    const auto page = simbus::PageData(kEprom, 0);
    EXPECT_EQ(std::count(page->begin(), page->end(), 0x00), 17);
    EXPECT_NE(SimBench::ReadFile(simbus::DeviceFile(kEprom)).find("Page 000=00 00"), std::string::npos);
}

TEST_F(DeviceFaultTest, NoiseFlipsRawReadsRepeatablyForItsSeed) {
    const std::string body = SimBench::PageLine(0, Ramp(0)) + "FAULT=noise 20 42\n";
    auto readTwice = [&]() {
        bench.AddDevice(kRam, body);
        // Reading the file again arms the fault from its seed, so the second call of readTwice
        // starts the same noise sequence over.
        bench.Reload();
        std::vector<int> both;
        Open();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(Select(kRam));
            Send({0xF0, 0x00, 0x00});
            const auto page = Read(32);
            both.insert(both.end(), page.begin(), page.end());
        }
        Close();
        return both;
    };
    const auto first = readTwice();
    const auto second = readTwice();
    EXPECT_EQ(first, second);  // same seed, same flips
    std::vector<int> clean = Ints(Ramp(0));
    clean.insert(clean.end(), clean.begin(), clean.end());
    int flipped = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
        if (first[i] == clean[i]) continue;
        ++flipped;
        // A hit byte has exactly one wrong bit.
        EXPECT_EQ(std::popcount(static_cast<unsigned>(first[i] ^ clean[i])), 1);
    }
    // Loose bounds for the 64 bytes read: 4 to 29 of them may differ.
    EXPECT_GT(flipped, 3);
    EXPECT_LT(flipped, 30);
    // The noise sequence runs on from one read to the next within a session, so the two passes
    // have different flips.
    EXPECT_NE(std::vector<int>(first.begin(), first.begin() + 32),
              std::vector<int>(first.begin() + 32, first.end()));
    EXPECT_EQ(simbus::PageData(kRam, 0), Ramp(0));  // memory itself is fine
}

// Holds what differs between the scratchpad commands of the device types, so the same tests can
// run on each of them. The first two types use two address bytes and answer with a three-byte
// header; the EEPROM has one address byte, which comes back as the echo of the command.
struct ScratchKind {
    const char* name;
    std::string rom;
    std::vector<int> write;     // write command with its address bytes
    std::vector<int> readBack;  // read-back command with what it sends
    std::vector<int> probe;     // a read-back whose header has bits a fault can clear
    int header;                 // answers before the data
    std::vector<int> copy;      // copy command with its authorisation
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const ScratchKind& c, std::ostream* os) {
    *os << c.name;
}

class ScratchpadFaultTest : public BusFixture, public ::testing::WithParamInterface<ScratchKind> {
protected:
    void SetUp() override {
        bench.AddDevice(GetParam().rom, "");
        Open();
    }
    std::vector<int> WriteAndReadBack() { return WriteAndReadBack(GetParam().readBack); }
    // Writes 0x40 to 0x5F into the scratchpad and returns everything seen while reading it back:
    // the echoed command, the header, then 32 data bytes. For kRam that is 1 + 3 + 32 = 36 values,
    // for kEeprom 2 + 0 + 32 = 34.
    std::vector<int> WriteAndReadBack(const std::vector<int>& readBack) {
        EXPECT_TRUE(Select(GetParam().rom));
        std::vector<int> write = GetParam().write;
        for (int i = 0; i < 32; ++i) write.push_back(0x40 + i);
        Send(write);
        EXPECT_TRUE(Select(GetParam().rom));
        auto header = Send(readBack);
        auto rest = Read(GetParam().header + 32);
        header.insert(header.end(), rest.begin(), rest.end());
        return header;
    }
    // Copies what WriteAndReadBack left in the scratchpad, so that has to run first. The byte read
    // at the end is where a type with a copy status gives it, and it is not checked here.
    void Copy() {
        EXPECT_TRUE(Select(GetParam().rom));
        Send(GetParam().copy);
        Read(1);
    }
};

TEST_P(ScratchpadFaultTest, ReadBackDataIsWrongTheGivenNumberOfTimes) {
    // Recorded before the fault is set, as the reference for the later passes.
    const auto good = WriteAndReadBack();
    ASSERT_EQ(simbus::SetDeviceFault(GetParam().rom, "scratchpad-readback 2"), "");
    // Index of the first data byte, behind echo and header: 1 + 3 = 4 for kRam, 2 + 0 = 2 for
    // kEeprom.
    const size_t first = GetParam().readBack.size() + static_cast<size_t>(GetParam().header);
    for (int i = 0; i < 2; ++i) {
        auto bad = WriteAndReadBack();
        EXPECT_EQ(bad[first], good[first] ^ 0x01);
        // With this byte put right the rest must match, which shows that the fault touches no
        // other byte.
        bad[first] = good[first];
        EXPECT_EQ(bad, good);
    }
    EXPECT_EQ(WriteAndReadBack(), good);
}

// Uses probe because a fault that clears bits cannot show in a header of zeros: the EEPROM's usual
// address 0x00 has no bit to lose, while 0x20 has one. The data behind the header must stay
// correct.
TEST_P(ScratchpadFaultTest, ReadBackHeaderIsWrongOnce) {
    const auto good = WriteAndReadBack(GetParam().probe);
    ASSERT_EQ(simbus::SetDeviceFault(GetParam().rom, "scratchpad-header 1"), "");
    const auto bad = WriteAndReadBack(GetParam().probe);
    EXPECT_NE(bad, good);
    EXPECT_EQ(std::vector<int>(bad.end() - 32, bad.end()), std::vector<int>(good.end() - 32, good.end()));
    EXPECT_EQ(WriteAndReadBack(GetParam().probe), good);
}

TEST_P(ScratchpadFaultTest, FailedCopyLeavesMemoryAloneOnce) {
    ASSERT_EQ(simbus::SetDeviceFault(GetParam().rom, "copy-status 1"), "");
    WriteAndReadBack();
    Copy();
    // The new device starts with a page of zeros, and the failed copy must leave it so. The second
    // round runs the same steps with the fault spent.
    EXPECT_EQ(simbus::PageData(GetParam().rom, 0), std::vector<uint8_t>(32, 0));
    WriteAndReadBack();
    Copy();
    EXPECT_EQ(simbus::PageData(GetParam().rom, 0), Ramp(0x40));
}

// The 0x1F in two of the copy commands is the offset of the last of the 32 bytes written, repeated
// to authorise the copy. The EEPROM takes 0xA5 instead. The lambda makes the names part of the
// test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Types, ScratchpadFaultTest,
    ::testing::Values(ScratchKind{"ReadWrite", kRam, {0x0F, 0, 0}, {0xAA}, {0xAA}, 3, {0x55, 0, 0, 0x1F}},
                      ScratchKind{"Counters", kCounter, {0x0F, 0, 0}, {0xAA}, {0xAA}, 3, {0x55, 0, 0, 0x1F}},
                      ScratchKind{"Eeprom", kEeprom, {0x0F, 0}, {0xAA, 0}, {0xAA, 0x20}, 0, {0x55, 0xA5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceFaultTest, FailedCopyStatusDependsOnTheType) {
    struct Case {
        std::string rom;
        int status;
    };
    for (const Case& c : {Case{kRam, 0xFF}, Case{kCounter, 0x00}}) {
        bench.AddDevice(c.rom, "FAULT=copy-status 1\n");
        bench.Reload();
        Open();
        ASSERT_TRUE(Select(c.rom));
        Send({0x0F, 0x00, 0x00, 0x12});
        ASSERT_TRUE(Select(c.rom));
        // Only one byte was written, at address 0, so the ending offset that authorises the copy
        // is 0x00 and not 0x1F.
        Send({0x55, 0x00, 0x00, 0x00});
        EXPECT_EQ(Read(1)[0], c.status) << c.rom;
        Close();
        // Spent: the file keeps the line, but only a fresh read of the file arms it again.
        Open();
        ASSERT_TRUE(Select(c.rom));
        Send({0x0F, 0x00, 0x00, 0x12});
        ASSERT_TRUE(Select(c.rom));
        Send({0x55, 0x00, 0x00, 0x00});
        EXPECT_NE(Read(1)[0], c.status) << c.rom;
        Close();
        EXPECT_NE(SimBench::ReadFile(simbus::DeviceFile(c.rom)).find("FAULT=copy-status 1\n"),
                  std::string::npos);
    }
}

TEST_F(DeviceFaultTest, ExtendedReadFailsTheGivenNumberOfTimes) {
    bench.AddDevice(kEprom, "FAULT=extended-read 2 -12\n");
    // Without a code of its own the fault returns -9.
    bench.AddDevice(kCounter, "FAULT=extended-read 1\n");
    bench.Reload();
    Open();
    std::array<unsigned char, 40> buf{};
    auto read = [&](const std::string& rom) {
        auto entries = RomEntries(rom);
        // Both devices share one state, so the ROM must be set again before each read. The calls
        // below alternate between them to show that each device counts down its own failures.
        OvRom(handle, state.data(), entries.data());
        return OvExtendedReadPage(handle, state.data(), 0, buf.data(), 0);
    };
    EXPECT_EQ(read(kEprom), -12);
    EXPECT_EQ(read(kCounter), -9);
    EXPECT_EQ(read(kEprom), -12);
    EXPECT_EQ(read(kEprom), 32);
    EXPECT_EQ(read(kCounter), 32);
}

TEST_F(DeviceFaultTest, RegisterReadsBackWrongFiveTimes) {
    bench.AddDevice(kEeprom, "APPLICATION REGISTER=10 11 12 13 14 15 16 17\nFAULT=register-readback 5\n");
    bench.Reload();
    Open();
    std::vector<int> firsts;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(Select(kEeprom));
        // Built anew on each pass, because the stream overwrites it with the answer.
        std::vector<unsigned char> block = {0xC3, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        ASSERT_EQ(OvBlockStream(handle, block.data(), 10), 10);
        EXPECT_EQ(std::vector<int>(block.begin() + 3, block.end()),
                  (std::vector<int>{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
        firsts.push_back(block[2]);
    }
    // The fault flips bit 0 of the first register byte, so 0x10 reads as 0x11 five times and
    // correctly on the sixth.
    EXPECT_EQ(firsts, (std::vector<int>{0x11, 0x11, 0x11, 0x11, 0x11, 0x10}));
}

TEST_F(DeviceFaultTest, ProgrammingFailsOnceThenWorks) {
    bench.AddDevice(kEprom, "");
    ASSERT_EQ(simbus::SetDeviceFault(kEprom, "program-fail 1"), "");
    Open();
    auto rom = RomEntries(kEprom);
    OvRom(handle, state.data(), rom.data());
    int16_t work = 8;
    EXPECT_EQ(OvProgramByte(handle, state.data(), 0x12, 0, 0, &work, 0), -8);
    EXPECT_EQ(simbus::PageData(kEprom, 0)->at(0), 0xFF);
    EXPECT_EQ(OvProgramByte(handle, state.data(), 0x12, 0, 0, &work, 0), 1);
    // The failed attempt is not counted as programming.
    EXPECT_EQ(simbus::ProgramCount(kEprom, 0, 0), 1);
}

TEST_F(DeviceFaultTest, ClearFaultsEndsThemAll) {
    bench.AddDevice(kRam, "FAULT=copy-status always\n");
    bench.Reload();
    ASSERT_EQ(simbus::SetPortFault(1, 0, "setup-zero"), "");
    // Must end both the fault from the device file and the one set through the API, even one that
    // is set to "always".
    simbus::ClearFaults();
    Open();
    EXPECT_EQ(OvSetup(handle), 1);
    ASSERT_TRUE(Select(kRam));
    Send({0x0F, 0x00, 0x00, 0x12});
    ASSERT_TRUE(Select(kRam));
    Send({0x55, 0x00, 0x00, 0x00});
    // With the fault still active kRam would answer 0xFF here.
    EXPECT_EQ(Read(1)[0], 0x00);
}

}  // namespace
