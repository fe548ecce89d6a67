// A driver installed on the system's library path is found by the system's
// own search and opened once: its start-up code runs once per load, as the
// driver's maker expects. This process finds the counting driver under the
// installed driver's name through its own library search path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bus/Driver.h"
#include "bus/Platform.h"
#include "support/ScratchFolder.h"

namespace {

TEST(InstalledDriver, OnTheSystemPathItIsOpenedOnceAndUsed) {
    const auto dir = ScratchFolder("startup-log");
    const auto log = dir / "startups.txt";
    SetEnv("DUPLICON_TEST_STARTUP_LOG", PathText(log));
    SetEnv("DUPLICON_DRIVER", std::nullopt);

    DriverTable table;
    // A program folder without a driver beside it: the system's search finds it.
    DriverLoad load = LoadDriver(PathText(dir), table);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_EQ(load.path, InstalledDriverName());
    EXPECT_FALSE(load.simulated);
    EXPECT_TRUE(table.Complete());

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "start\n");

    UnloadDriver(load);
    SetEnv("DUPLICON_TEST_STARTUP_LOG", std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
