/*
 * Gives each test its own simulated bus, set up from device files in a scratch folder. The
 * constructor makes the folder, resets simbus, turns on the virtual clock, fills the GenGlob with
 * the linked driver functions and loads the folder. Tests then write files and call Reload() so
 * that simbus reads them. The simbus state is reached through free functions, not through the
 * object, so the destructor resets it too.
 */
#include "support/SimBench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "simbus/Exports.h"
#include "simbus/SimControl.h"
#include "support/ScratchFolder.h"

DriverTable StaticSimDriver() {
    DriverTable table;
#define SIM_FILL(ret, name, params) table.name = &::name;
    // The list macro expands SIM_FILL once per driver function; `ret` and `params` go unused.
    OVFS_FUNCTIONS(SIM_FILL)
#undef SIM_FILL
    return table;
}

uint32_t SimClock::TickCount() {
    return simbus::NowMs();
}
void SimClock::Idle() {
    simbus::AdvanceMs(1);
}

namespace {
std::filesystem::path FreshFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test GoogleTest returns null here, and the folder is named "bench".
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "bench";
    auto dir = ScratchFolder(name);
    std::filesystem::create_directories(dir / "bus");
    std::filesystem::create_directories(dir / "spare");
    return dir;
}
}  // namespace

SimBench::SimBench() : folder_(FreshFolder()), glob_(&clock_) {
    simbus::Reset();
    simbus::UseVirtualClock(true);
    glob_.Driver = StaticSimDriver();
    glob_.PortNum = 0;
    glob_.PortType = 1;
    glob_.ProgramName = "Duplicon";
    glob_.MsgTitle = "Duplicon";
    Reload();
}

SimBench::~SimBench() {
    simbus::Reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
}

std::filesystem::path SimBench::AddDevice(const std::string& rom, const std::string& body, bool onBus) {
    auto path = folder_ / (onBus ? "bus" : "spare") / (rom + ".pkd");
    WriteFile(path, "ROM=" + rom + "\n" + body);
    return path;
}

void SimBench::WritePorts(const std::string& text) {
    WriteFile(folder_ / "ports.txt", text);
    Reload();
}

void SimBench::Reload() {
    const std::string error = simbus::LoadBench(folder_.string());
    ASSERT_EQ(error, "") << "bench " << folder_;
}

std::string SimBench::ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void SimBench::WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string SimBench::PageLine(int page, const std::vector<uint8_t>& bytes) {
    char key[32];
    // Page 2 with bytes 0A FF gives "Page 002=0A FF " and a newline.
    std::snprintf(key, sizeof key, "Page %.3d=", page);
    std::string line = key;
    for (uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%.2X ", b);
        line += hex;
    }
    return line + "\n";
}
