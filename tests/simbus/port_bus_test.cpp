// One bus per port: a bus-T-P/ folder is the bus of that port alone, bus/ the
// bus of every other port.
#define DUPLICON_BENCH_DECLARE_EXPORTS
#include <filesystem>
#include <string>
#include <vector>

#include "BusFixture.h"
#include "simbus/BenchApi.h"

namespace {

namespace fs = std::filesystem;

class PortBusTest : public BusFixture {
protected:
    // Moves a device file of bus/ into the bus folder `name`.
    void MoveToBus(const std::string& file, const std::string& name) {
        fs::create_directories(bench.Folder() / name);
        fs::rename(bench.BusFolder() / file, bench.Folder() / name / file);
    }
    // Every device the search on port TYPE:PORT meets, in order.
    std::vector<std::string> Seen(int16_t type, int16_t port) {
        Open(port, type);
        std::vector<std::string> roms;
        for (std::string rom = Next(); !rom.empty(); rom = Next()) roms.push_back(rom);
        Close();
        return roms;
    }
};

TEST_F(PortBusTest, EachPortSeesItsOwnFolderOrTheSharedBus) {
    bench.AddDevice(kRam, "");
    bench.AddDevice(kCounter, "");
    bench.AddDevice(kEprom, "");
    MoveToBus(kCounter + ".pkd", "bus-1-1");
    MoveToBus(kEprom + ".pkd", "bus-2-1");
    struct Case {
        int16_t type, port;
        std::vector<std::string> seen;
    };
    for (const Case& c : {Case{1, 0, {kRam}}, Case{1, 1, {kCounter}}, Case{2, 1, {kEprom}}})
        EXPECT_EQ(Seen(c.type, c.port), c.seen) << "port " << c.type << ":" << c.port;
}

TEST_F(PortBusTest, ADeviceOnAnotherPortsBusCannotBeAddressedOrPulledThrough) {
    bench.AddDevice(kRam, SimBench::PageLine(0, Ramp(1)));
    MoveToBus(kRam + ".pkd", "bus-1-1");
    Open(0, 1);
    EXPECT_EQ(OvTouchReset(handle), 0) << "port 1:0's own bus is empty";
    EXPECT_FALSE(Select(kRam));
    // Room for the page and what the driver writes after it (the
    // redirection byte, counters), as the program gives it.
    std::vector<unsigned char> page(51);
    EXPECT_LT(OvExtendedReadPage(handle, state.data(), 0, page.data(), 0), 0);
    Close();
    Open(1, 1);
    EXPECT_EQ(OvTouchReset(handle), 1);
    ASSERT_TRUE(Select(kRam));
    ASSERT_GT(OvExtendedReadPage(handle, state.data(), 0, page.data(), 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + 32), Ramp(1));
}

TEST_F(PortBusTest, FolderNamesThatAreNoPortAreNoBus) {
    bench.AddDevice(kRam, "");
    // Not a bus: a leading zero, a word, a type beyond 15. The device there
    // is off every bus, and port 1:1 keeps seeing bus/.
    for (const char* name : {"bus-01-1", "bus-1-x", "bus-16-1"}) {
        SCOPED_TRACE(name);
        bench.AddDevice(kCounter, "");
        MoveToBus(kCounter + ".pkd", name);
        EXPECT_EQ(Seen(1, 1), std::vector<std::string>{kRam});
        EXPECT_FALSE(simbus::OnBus(kCounter));
        fs::remove_all(bench.Folder() / name);
    }
}

TEST_F(PortBusTest, PlugOnAPortMovesTheFileOntoTheBusThatPortSees) {
    const fs::path file = bench.AddDevice(kRam, "", /*onBus=*/false);
    fs::create_directories(bench.Folder() / "bus-1-1");
    char message[256] = {};
    EXPECT_EQ(DupliconBenchPlugPort(file.string().c_str(), 7, 7, message, sizeof message), 0);
    EXPECT_NE(std::string(message).find("no adapter"), std::string::npos) << message;
    ASSERT_EQ(DupliconBenchPlugPort(file.string().c_str(), 1, 1, message, sizeof message), 1) << message;
    const fs::path own = bench.Folder() / "bus-1-1" / file.filename();
    EXPECT_TRUE(fs::exists(own));
    EXPECT_EQ(Seen(1, 1), std::vector<std::string>{kRam});
    EXPECT_TRUE(Seen(1, 0).empty());
    // Port 2:1 has no folder of its own: its bus is bus/.
    ASSERT_EQ(DupliconBenchPlugPort(own.string().c_str(), 2, 1, message, sizeof message), 1) << message;
    EXPECT_TRUE(fs::exists(bench.BusFolder() / file.filename()));
    EXPECT_EQ(Seen(1, 0), std::vector<std::string>{kRam});

    struct Port {
        int type, num;
        std::string bus;
    };
    std::vector<Port> ports;
    DupliconBenchPorts(
        [](const DupliconBenchPort* p, void* out) {
            static_cast<std::vector<Port>*>(out)->push_back({p->portType, p->portNum, p->bus});
        },
        &ports);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1].bus, "bus-1-1");
    EXPECT_EQ(ports[2].bus, "bus");
}

}  // namespace
