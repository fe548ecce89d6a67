// The demo bench a new user gets, and the bench the driver loads by itself.
#include <stdlib.h>

#include <filesystem>

#include "BusFixture.h"

namespace {

namespace fs = std::filesystem;

// Checks the bench that CreateDemoBench writes: which devices sit on the bus, which are spare, and
// whether the source's pages hold packets with valid check bytes. SetUp creates and loads the
// bench and reads the source's ROM from its device file, and the tests compare that text with what
// the driver finds. Residue runs the reflected CRC-16 over data and check bytes together; inverted
// check bytes sent low byte first leave 0xB001. The last test uses the environment variable
// instead and lets the driver load the bench.
uint16_t Residue(uint16_t seed, const std::vector<uint8_t>& bytes) {
    uint16_t crc = seed;
    for (uint8_t b : bytes) {
        for (int i = 0; i < 8; ++i) {
            const bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix) crc ^= 0xA001;
            b >>= 1;
        }
    }
    return crc;
}

// A null value removes the variable on either platform.
void SetEnv(const char* name, const std::string* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
#endif
}

// Gives the 16 hex digits after the first "ROM=", or an empty string if there is none. Entry 7 is
// printed first, so entry n starts at 2 * (7 - n) and the family, entry 0, is at 14.
std::string RomIn(const fs::path& file) {
    const std::string text = SimBench::ReadFile(file);
    const size_t at = text.find("ROM=");
    return at == std::string::npos ? "" : text.substr(at + 4, 16);
}

class DemoTest : public BusFixture {
protected:
    void SetUp() override {
        demo = bench.Folder() / "demo";
        ASSERT_EQ(simbus::CreateDemoBench(demo.string()), "");
        ASSERT_EQ(simbus::LoadBench(demo.string()), "");
        source = RomIn(demo / "bus" / "PK04-source.pkd");
    }
    fs::path demo;
    std::string source;
};

TEST_F(DemoTest, SourceAndIdentityDeviceAreOnTheBusAndDestinationsSpare) {
    EXPECT_TRUE(fs::exists(demo / "README.txt"));
    Open();
    EXPECT_EQ(Next(), source);
    const std::string identity = Next();
    EXPECT_EQ(Next(), "");
    // The adapter's own device: family 0x81, entry 6 zero, entry 5 below 0x10.
    ASSERT_EQ(identity.size(), 16u);
    EXPECT_EQ(identity.substr(14), "81");
    EXPECT_EQ(identity.substr(2, 2), "00");
    EXPECT_EQ(identity[4], '0');

    struct Spare {
        const char* file;
        const char* family;
    };
    for (const Spare& s :
         {Spare{"PK0A-blank.pkd", "0A"}, Spare{"PK1A-blank.pkd", "1A"}, Spare{"PK0B-blank.pkd", "0B"},
          Spare{"PK14-blank.pkd", "14"}, Spare{"PK14-source.pkd", "14"}, Spare{"PK02-secure.pkd", "02"}}) {
        const std::string rom = RomIn(demo / "spare" / s.file);
        EXPECT_EQ(rom.substr(14), s.family) << s.file;
        EXPECT_FALSE(simbus::OnBus(rom)) << s.file;
        EXPECT_TRUE(simbus::Plug(rom)) << s.file;
    }
}

TEST_F(DemoTest, SourcePagesHoldPacketsThatCheck) {
    auto page = [&](int p) { return *simbus::PageData(source, p); };
    // Single-page packets: length, data, check bytes; seeded with the page.
    for (int p : {0, 1, 6}) {
        const auto bytes = page(p);
        ASSERT_LE(bytes[0], 29) << p;
        // Length byte, data and two check bytes make bytes[0] + 3; with 29 as the largest length
        // this ends exactly at the 32-byte page.
        EXPECT_EQ(Residue(static_cast<uint16_t>(p), {bytes.begin(), bytes.begin() + bytes[0] + 3}), 0xB001)
            << p;
    }
    // One packet from page 2 on, its check bytes on page 4.
    std::vector<uint8_t> run;
    for (int p = 2; p <= 4; ++p) {
        const auto bytes = page(p);
        run.insert(run.end(), bytes.begin(), bytes.end());
    }
    ASSERT_GT(run[0], 29);
    // Cuts the 96 joined bytes down to the packet, so that the filler behind it stays out of the
    // residue.
    run.resize(static_cast<size_t>(run[0]) + 3);
    EXPECT_EQ(Residue(2, run), 0xB001);
    // The lock-test page: 30 bytes and the check bytes, no length byte.
    const auto lock = page(5);
    EXPECT_GT(lock[0], 29);
    EXPECT_EQ(Residue(5, lock), 0xB001);
}

TEST(LazyBenchTest, DriverLoadsTheNamedBenchAndCreatesTheDemoThere) {
    SimBench bench;
    const fs::path named = bench.Folder() / "named";
    const char* old = getenv("DUPLICON_BENCH");
    // Copied before the variable changes, because the text getenv points to may not outlive that.
    // Later old is only tested for null.
    const std::string saved = old ? old : "";
    const std::string where = named.string();
    SetEnv("DUPLICON_BENCH", &where);
    // Drops the loaded bench, so the next driver call has to load one from the variable.
    simbus::Reset();
    char version[OVFS_TEXT_SIZE] = {};
    Get_Version(version);
    EXPECT_STREQ(version, "Duplicon simulated Strandnet driver 3.10 (no hardware)");
    EXPECT_EQ(simbus::BenchFolder(), named.string());
    EXPECT_TRUE(fs::exists(named / "bus" / "PK04-source.pkd"));

    // A bench that does not parse still gives its port types and names the fault.
    SimBench::WriteFile(named / "ports.txt", "type 1 COM X 1 2 rest\nadapter 9 0\n");
    simbus::Reset();
    EXPECT_GT(OvGetTypeVersion(1, version), 0);
    Get_Version(version);
    EXPECT_NE(std::string(version).find("BENCH ERROR: " + (named / "ports.txt").string() + ":2: "),
              std::string::npos)
        << version;

    SetEnv("DUPLICON_BENCH", old ? &saved : nullptr);
}

}  // namespace
