// Loading the driver library by name: the stand-in loads whole and says it
// is simulated; a file that is missing or lacks a function is refused with a
// message naming the file and the function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bus/Driver.h"
#include "bus/Platform.h"
#include "support/ScratchFolder.h"

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(GetEnv(name)) {
        SetEnv(name, value);
    }
    ~ScopedEnv() { SetEnv(name_, old_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A scratch folder that is the current directory for the life of the object.
class ScratchCurrentDir {
public:
    explicit ScratchCurrentDir(const std::string& name)
        : old_(std::filesystem::current_path()), dir_(ScratchFolder(name)) {
        std::filesystem::current_path(dir_);
    }
    ~ScratchCurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& Path() const { return dir_; }

private:
    std::filesystem::path old_, dir_;
};

TEST(DriverLoader, StandInLoadsAllFourteenFunctionsAndIsSimulated) {
    DriverTable table;
    const DriverLoad load = LoadDriverFrom(DUPLICON_TEST_STANDIN_DRIVER, table);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_TRUE(load.simulated);
    EXPECT_TRUE(table.Complete());
    char text[OVFS_TEXT_SIZE] = {};
    table.Get_Version(text);
    EXPECT_NE(std::string(text).find("simulated"), std::string::npos) << text;
}

TEST(DriverLoader, LibraryLackingAFunctionIsRefusedByName) {
    DriverTable table;
    const DriverLoad load = LoadDriverFrom(DUPLICON_TEST_BROKEN_DRIVER, table);
    EXPECT_FALSE(load.ok);
    EXPECT_NE(load.error.find(DUPLICON_TEST_BROKEN_DRIVER), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("OvProgramByte"), std::string::npos) << load.error;
    EXPECT_FALSE(table.Complete());  // nothing half-filled
    EXPECT_EQ(table.Get_Version, nullptr);
}

TEST(DriverLoader, MissingFileIsRefusedWithItsName) {
    DriverTable table;
    const DriverLoad load = LoadDriverFrom("/nonexistent/libovfs32.so", table);
    EXPECT_FALSE(load.ok);
    EXPECT_NE(load.error.find("/nonexistent/libovfs32.so"), std::string::npos) << load.error;
}

TEST(DriverLoader, EnvironmentNamesTheLibraryExplicitly) {
    ScopedEnv env("DUPLICON_DRIVER", DUPLICON_TEST_BROKEN_DRIVER);
    DriverTable table;
    const DriverLoad load =
        LoadDriver(std::filesystem::path(DUPLICON_TEST_STANDIN_DRIVER).parent_path().string(), table);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.path, DUPLICON_TEST_BROKEN_DRIVER);
}

TEST(DriverLoader, WithoutAnInstalledDriverTheStandInBesideTheProgramIsUsed) {
    ScopedEnv env("DUPLICON_DRIVER", std::nullopt);
    DriverTable table;
    const std::string dir = std::filesystem::path(DUPLICON_TEST_STANDIN_DRIVER).parent_path().string();
    const DriverLoad load = LoadDriver(dir, table);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_TRUE(load.simulated);
    EXPECT_EQ(std::filesystem::path(load.path).filename().string(), StandInDriverName());
}

TEST(DriverLoader, AnInstalledDriverBesideTheProgramWins) {
    ScopedEnv env("DUPLICON_DRIVER", std::nullopt);
    const auto dir = ScratchFolder("installed-driver");
    // Any library under the installed name stands in for the real driver.
    std::filesystem::copy_file(DUPLICON_TEST_STANDIN_DRIVER, dir / InstalledDriverName(),
                               std::filesystem::copy_options::overwrite_existing);
    DriverTable table;
    DriverLoad load = LoadDriver(dir.string(), table);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_FALSE(load.simulated);
    EXPECT_EQ(load.path, (dir / InstalledDriverName()).string());
    // A loaded library cannot be deleted on Windows.
    UnloadDriver(load);
    EXPECT_EQ(load.handle, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    EXPECT_FALSE(ec) << ec.message();
}

// A library under the installed driver's name in the current directory is
// planted, not installed: the search passes it over and takes the stand-in.
TEST(DriverLoader, ADriverPlantedInTheCurrentDirectoryIsNeverLoaded) {
    ScopedEnv env("DUPLICON_DRIVER", std::nullopt);
    ScratchCurrentDir cwd("planted-driver");
    std::filesystem::copy_file(DUPLICON_TEST_STANDIN_DRIVER, cwd.Path() / InstalledDriverName());
    ASSERT_TRUE(std::filesystem::exists(InstalledDriverName()));
    const std::string programDir = std::filesystem::path(DUPLICON_TEST_STANDIN_DRIVER).parent_path().string();
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(programDir) / InstalledDriverName()));

    DriverTable table;
    DriverLoad load = LoadDriver(programDir, table);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_TRUE(load.simulated) << load.path;
    EXPECT_EQ(std::filesystem::path(load.path).filename().string(), StandInDriverName());
    UnloadDriver(load);
}

}  // namespace
