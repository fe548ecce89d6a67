// Where the program finds its stand-in driver once installed: a package puts
// the programs in bin/ and the stand-in in lib/duplicon/, a build folder puts
// them side by side. The library beside the program comes first.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bus/Driver.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* name;
    bool beside;           // a stand-in in bin/, beside the program
    bool packaged;         // a stand-in in lib/duplicon/
    const char* expected;  // folder the stand-in is loaded from, nullptr: none loads
};

class DriverInstallLayout : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        if (const char* named = std::getenv("DUPLICON_DRIVER")) saved_ = named;
        unsetenv("DUPLICON_DRIVER");
        root_ = ScratchFolder("layout-" + std::string(GetParam().name));
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "lib" / "duplicon");
    }
    void TearDown() override {
        if (saved_) setenv("DUPLICON_DRIVER", saved_->c_str(), 1);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Place(const fs::path& folder) {
        fs::copy_file(DUPLICON_TEST_STANDIN_DRIVER, root_ / folder / StandInDriverName());
    }

    fs::path root_;
    std::optional<std::string> saved_;
};

TEST_P(DriverInstallLayout, StandInIsTakenFromTheFirstFolderThatHasIt) {
    const Layout& layout = GetParam();
    if (layout.beside) Place("bin");
    if (layout.packaged) Place(fs::path("lib") / "duplicon");

    DriverTable table;
    const DriverLoad load = LoadDriver((root_ / "bin").string(), table);
    if (layout.expected == nullptr) {
        EXPECT_FALSE(load.ok);
        // The message names the place a build folder has it.
        EXPECT_NE(load.error.find((root_ / "bin" / StandInDriverName()).string()), std::string::npos)
            << load.error;
        return;
    }
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_TRUE(load.simulated);
    EXPECT_TRUE(table.Complete());
    EXPECT_EQ(load.path, (root_ / layout.expected / StandInDriverName()).string());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DriverInstallLayout,
                         ::testing::Values(Layout{"BuildFolder", true, false, "bin"},
                                           Layout{"Package", false, true, "lib/duplicon"},
                                           Layout{"Both", true, true, "bin"},
                                           Layout{"Neither", false, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif
