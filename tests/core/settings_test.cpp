/*
 * Checks how start and exit settings are read from and written to their store, using scratch
 * copies of the per-user and driver keys. The fixture points two environment variables at a fresh
 * folder and hides the storage behind Driver, User, AddToUser, ClearUser and UserText, so most
 * cases run unchanged against files or the registry. A test seeds values as export text, calls the
 * settings functions, then checks the returned values or the stored text. SetUp has to run before
 * any settings call, and TearDown clears the variables again. The last group, compiled off
 * Windows, covers file matters: damage, location, rewriting and failed writes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "bus/Platform.h"
#include "store/SettingsFile.h"
#include "store/regun.h"
#include "support/ScratchFolder.h"
#include "support/ScratchRegistry.h"

namespace fs = std::filesystem;

namespace {

// Has to be exact, blank line included: tests compare stored text with it, and a file that lacks
// it is read as holding no values.
const std::string Header = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string UserKeyName = "HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10";
const std::string DriverKeyName = "HKEY_LOCAL_MACHINE\\Software\\Korvane\\Pucklet Ovrik\\3.00";
// Ends in a line break because the helpers append value lines directly to it.
const std::string UserKeyLine = "[" + UserKeyName + "]\r\n";
const std::string DriverKeyLine = "[" + DriverKeyName + "]\r\n";

// Both settings files in a fresh folder of their own; the per-user one in a
// folder that does not exist yet. On Windows the settings live in the
// registry: the same values are seeded there, below scratch roots, and the
// same cases run against it.
class Settings : public ::testing::Test {
protected:
    fs::path dir, userFile, machineFile;
#if defined(_WIN32)
    // Optional so that the scratch roots exist from SetUp to TearDown, not for the whole life of
    // the fixture object.
    std::optional<ScratchRegistry> registry;
#endif

    void SetUp() override {
        // The test's own name goes into the folder name, so two tests of this fixture don't ask
        // for the same folder.
        dir = ScratchFolder("settings-" +
                            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        userFile = dir / "user" / "duplicon" / "settings.reg";
        machineFile = dir / "driver.reg";
        SetEnv("DUPLICON_USER_SETTINGS", userFile.string());
        SetEnv("DUPLICON_MACHINE_SETTINGS", machineFile.string());
#if defined(_WIN32)
        registry.emplace();
#endif
    }
    // Undoes SetUp: the variables are unset so that a later test in the same process can't pick up
    // paths into a folder that is about to be removed.
    void TearDown() override {
#if defined(_WIN32)
        registry.reset();
#endif
        SetEnv("DUPLICON_USER_SETTINGS", std::nullopt);
        SetEnv("DUPLICON_MACHINE_SETTINGS", std::nullopt);
        fs::remove_all(dir);
    }

    // Binary mode keeps the \r\n pairs as given. The temporary stream closes at the end of the
    // statement, so the text is on file before the caller reads it back; earlier content is
    // replaced.
    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
#if defined(_WIN32)
    // The key is deleted first so that values of the previous case can't linger. That matches the
    // file variant, which replaces the whole file.
    void Driver(const std::string& values) {
        registry->Delete(DriverKeyName);
        registry->Import(Header + DriverKeyLine + values);
    }
    // Deletes nothing beforehand, unlike Driver, so a test that seeds more than once calls
    // ClearUser in between.
    void User(const std::string& values) {
        registry->Import(Header + UserKeyLine + values);
    }
    // Further keys and values, in the export format.
    void AddToUser(const std::string& text) {
        registry->Import(Header + text);
    }
    // Removes the whole branch above the version key. Keys of other programs stay, whereas the
    // file variant loses them along with the file.
    void ClearUser() {
        registry->Delete("HKEY_CURRENT_USER\\Software\\Korvane");
    }
    std::string UserText() const {
        return registry->Export(UserKeyName);
    }
#else
    void Driver(const std::string& values) {
        Write(machineFile, Header + DriverKeyLine + values);
    }
    void User(const std::string& values) {
        Write(userFile, Header + UserKeyLine + values);
    }
    // UserText() is evaluated before Write opens and truncates the file, so the old content
    // survives. The added text should start with its own key line, or its values fall under the
    // last key already there.
    void AddToUser(const std::string& text) {
        Write(userFile, UserText() + text);
    }
    void ClearUser() {
        // A missing file is no error for this call, so a loop may clear before its first case.
        fs::remove(userFile);
    }
    // Gives the raw bytes, line ends included; a file that doesn't exist gives an empty string.
    std::string UserText() const {
        std::ifstream in(userFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
#endif
};

TEST_F(Settings, FirstRunTakesTheDriversDefaultPort) {
    // In these rows PortState is 3 when both type and number are usable and 1 when they are not,
    // and then both read as 0: type 5 with "COM1" gives 0, 0, 1. Each half falls back on its own:
    // user type 2 with number 0x00010001 keeps the 2 and takes the driver's 4.
    const struct {
        std::string driver;
        std::string user;
        // Sixteen bits wide, which is why the rows use 65537: cut to 16 bits it would become 1 and
        // pass for a real port, so a missing range check shows up as a wrong value.
        int16_t portType, portNum, portState;
    } cases[] = {
        {"\"DefaultPortType\"=\"5\"\r\n\"DefaultPortNum\"=\"1\"\r\n", "", 5, 1, 3},
        {"", "", 0, 0, 1},
        {"\"DefaultPortType\"=\"5\"\r\n\"DefaultPortNum\"=\"COM1\"\r\n", "", 0, 0, 1},
        // A number stored as text is not a port number.
        {"\"DefaultPortType\"=\"5\"\r\n\"DefaultPortNum\"=\"1\"\r\n", "\"PortNum\"=\"3\"\r\n", 5, 1, 3},
        // A driver default stored as a number is not the driver's text.
        {"\"DefaultPortType\"=dword:00000005\r\n\"DefaultPortNum\"=\"1\"\r\n", "", 0, 0, 1},
        // The per-user port wins over the default, even a bad default.
        {"\"DefaultPortType\"=\"x\"\r\n", "\"PortType\"=dword:00000002\r\n\"PortNum\"=dword:00000000\r\n", 2,
         0, 3},
        {"", "\"PortType\"=dword:00000002\r\n\"PortNum\"=dword:ffffffff\r\n", 0, 0, 1},
        // A number beyond the 16 bits of a port is as good as absent.
        {"\"DefaultPortType\"=\"5\"\r\n\"DefaultPortNum\"=\"4\"\r\n",
         "\"PortType\"=dword:00000002\r\n\"PortNum\"=dword:00010001\r\n", 2, 4, 3},
        {"", "\"PortType\"=dword:00010001\r\n\"PortNum\"=dword:00000001\r\n", 0, 0, 1},
        {"\"DefaultPortType\"=\"65537\"\r\n\"DefaultPortNum\"=\"1\"\r\n", "", 0, 0, 1},
    };
    for (const auto& c : cases) {
        // Needed in each round, since an empty user text means no per-user key at all and User is
        // then not called to replace the old one.
        ClearUser();
        Driver(c.driver);
        if (!c.user.empty()) User(c.user);
        const StartSettings s = ReadStartSettings(1024, 768);
        SCOPED_TRACE(c.driver + " / " + c.user);
        EXPECT_EQ(s.PortType, c.portType);
        EXPECT_EQ(s.PortNum, c.portNum);
        EXPECT_EQ(s.PortState, c.portState);
    }
}

TEST_F(Settings, NoFilesAtAllGiveDefaultsAndExitWritesZeroPorts) {
    const StartSettings s = ReadStartSettings(1024, 768);
    EXPECT_EQ(s.PortState, 1);
    EXPECT_FALSE(s.placeWindow);
    EXPECT_FALSE(s.maximized);

    SavedBounds saved;
    // The geometry is top, left, width, height, then the minimised and maximised flags. The width
    // 600 is the 0x258 looked for below.
    WriteExitSettings(0, 0, WindowGeometry{100, 50, 600, 450, false, false}, saved);
    // The odd default -7 tells a stored 0 from a value that was not written.
    EXPECT_EQ(ReadUserSetting("PortType", -7), 0);
    EXPECT_EQ(ReadUserSetting("PortNum", -7), 0);
    const std::string text = UserText();
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the text begins with the header and key line.
    EXPECT_EQ(text.rfind(Header + UserKeyLine, 0), 0u) << text;
    EXPECT_NE(text.find("\"PortNum\"=dword:00000000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Width\"=dword:00000258\r\n"), std::string::npos) << text;
}

TEST_F(Settings, StoredPlacementIsUsedOnlyWhenCompleteAndOnScreen) {
    // On a 1024 by 768 screen 368 + 400 = 768 and 424 + 600 = 1024 still fit exactly; 369 or 425
    // is one too far. A zero in any of the four counts as incomplete, while a negative top and
    // left are accepted.
    const struct {
        int32_t top, left, width, height;
        bool place;
    } cases[] = {
        {10, 20, 600, 400, true},   {0, 20, 600, 400, false},   {10, 0, 600, 400, false},
        {10, 20, 0, 400, false},    {10, 20, 600, 0, false},    {368, 424, 600, 400, true},
        {369, 20, 600, 400, false}, {10, 425, 600, 400, false}, {-10, -20, 600, 400, true},
    };
    for (const auto& c : cases) {
        ClearUser();
        WriteUserSetting("Top", c.top);
        WriteUserSetting("Left", c.left);
        WriteUserSetting("Width", c.width);
        WriteUserSetting("Height", c.height);
        const StartSettings s = ReadStartSettings(1024, 768);
        EXPECT_EQ(s.placeWindow, c.place) << c.top << "," << c.left << " " << c.width << "x" << c.height;
        // The stored numbers are handed back even when the placement is refused, so callers have
        // to look at placeWindow first.
        EXPECT_EQ(s.Top, c.top);
        EXPECT_EQ(s.Left, c.left);
        EXPECT_EQ(s.Width, c.width);
        EXPECT_EQ(s.Height, c.height);
    }
    // A placement so far out that adding the size would overflow 32 bits.
    WriteUserSetting("Left", INT32_MAX);
    // The other three values are still those of the last row, which was accepted, so Left alone
    // decides. A 32-bit INT32_MAX + 600 would wrap to a negative number and seem to fit.
    EXPECT_FALSE(ReadStartSettings(1024, 768).placeWindow);
}

TEST_F(Settings, OnlyWindowStateOneMaximises) {
    // No clearing between rounds: each write replaces the one value under test. Both 2 and -1 are
    // here because a plain non-zero test would take them for maximised.
    for (const auto& [stored, maximized] : {std::pair{0, false}, {1, true}, {2, false}, {-1, false}}) {
        WriteUserSetting("WindowState", stored);
        EXPECT_EQ(ReadStartSettings(1024, 768).maximized, maximized) << stored;
    }
}

// Bounds of an earlier run are in the file; what the exit leaves depends on
// the window's state and place.
TEST_F(Settings, ExitWritesBoundsOnlyForANormalWindowAwayFromTheEdges) {
    // The seeded bounds are 11, 22, 333 and 444 (hex b, 16, 14d, 1bc), so a row expecting those
    // says the exit left them alone. The state is seeded as 1, so an expected 0 proves it was
    // written even where the bounds were not.
    const struct {
        const char* name;
        WindowGeometry window;
        int32_t top, left, width, height, state;
    } cases[] = {
        {"normal", {30, 40, 500, 350, false, false}, 30, 40, 500, 350, 0},
        {"left edge", {30, 0, 500, 350, false, false}, 11, 22, 333, 444, 0},
        {"top edge", {0, 40, 500, 350, false, false}, 11, 22, 333, 444, 0},
        {"maximised", {0, 0, 1024, 768, false, true}, 11, 22, 333, 444, 1},
        {"minimised", {-32000, -32000, 160, 28, true, false}, 11, 22, 333, 444, 0},
    };
    for (const auto& c : cases) {
        ClearUser();
        User(
            "\"Top\"=dword:0000000b\r\n\"Left\"=dword:00000016\r\n\"Width\"=dword:0000014d\r\n"
            "\"Height\"=dword:000001bc\r\n\"WindowState\"=dword:00000001\r\n");
        // Fresh for each case, so nothing is remembered from a normal window and the earlier
        // bounds can come from the store alone.
        SavedBounds saved;
        WriteExitSettings(2, 1, c.window, saved);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadUserSetting("Top", 0), c.top);
        EXPECT_EQ(ReadUserSetting("Left", 0), c.left);
        EXPECT_EQ(ReadUserSetting("Width", 0), c.width);
        EXPECT_EQ(ReadUserSetting("Height", 0), c.height);
        EXPECT_EQ(ReadUserSetting("WindowState", -1), c.state);
        EXPECT_EQ(ReadUserSetting("PortType", 0), 2);
        EXPECT_EQ(ReadUserSetting("PortNum", 0), 1);
    }
}

TEST_F(Settings, GetSizePosRemembersOnlyANormalWindow) {
    SavedBounds saved;
    GetSizePos({5, 6, 7, 8, false, true}, saved);
    GetSizePos({5, 6, 7, 8, true, false}, saved);
    // All four inputs are positive, so nothing can cancel out: had either call been recorded, the
    // sum would be 26. It also shows that new bounds start at zero.
    EXPECT_EQ(saved.SavedTop + saved.SavedLeft + saved.SavedWidth + saved.SavedHeight, 0);
    GetSizePos({5, 6, 7, 8, false, false}, saved);
    EXPECT_EQ(saved.SavedTop, 5);
    EXPECT_EQ(saved.SavedLeft, 6);
    EXPECT_EQ(saved.SavedWidth, 7);
    EXPECT_EQ(saved.SavedHeight, 8);
}

TEST_F(Settings, MaximisedExitThenStartRestoresEarlierBoundsAndMaximises) {
    SavedBounds first;
    WriteExitSettings(1, 0, {30, 40, 500, 350, false, false}, first);
    // A second object stands for a second run that never saw a normal window; the 40 and 500
    // expected below must therefore have survived in the store from the first exit.
    SavedBounds second;
    WriteExitSettings(1, 0, {0, 0, 1024, 768, false, true}, second);
    const StartSettings s = ReadStartSettings(1024, 768);
    EXPECT_TRUE(s.placeWindow);
    EXPECT_EQ(s.Left, 40);
    EXPECT_EQ(s.Width, 500);
    EXPECT_TRUE(s.maximized);
    EXPECT_EQ(s.PortState, 3);
    EXPECT_EQ(s.PortType, 1);
    EXPECT_EQ(s.PortNum, 0);
}

TEST_F(Settings, NumbersKeepTheirSignAndWritesKeepOtherValues) {
    User(
        "\"Other\"=hex:01,02\r\n\"Note\"=\"keep \\\"me\\\"\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Someone Else]\r\n\"PortNum\"=dword:00000009\r\n");
    ASSERT_TRUE(WriteUserSetting("PortNum", -1));
    ASSERT_TRUE(WriteUserSetting("Top", INT32_MIN));
    // Names match whatever their case, so this replaces the -1 stored as "PortNum" instead of
    // adding a second value.
    ASSERT_TRUE(WriteUserSetting("portnum", 4));
    EXPECT_EQ(ReadUserSetting("PortNum", 0), 4);
    EXPECT_EQ(ReadUserSetting("Top", 0), INT32_MIN);

    const std::string text = UserText();
    // Negative numbers are stored as their 32-bit pattern: INT32_MIN becomes 80000000 and reads
    // back with its sign.
    EXPECT_NE(text.find("\"Top\"=dword:80000000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Other\"=hex:01,02\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Note\"=\"keep \\\"me\\\"\"\r\n"), std::string::npos) << text;
#if defined(_WIN32)
    const std::string other = registry->Export("HKEY_CURRENT_USER\\Software\\Someone Else");
    EXPECT_NE(other.find("\"PortNum\"=dword:00000009\r\n"), std::string::npos) << other;
#else
    // Key line and value are searched as one piece, which shows that the PortNum writes above did
    // not land under the other key.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Someone Else]\r\n\"PortNum\"=dword:00000009\r\n"),
              std::string::npos)
        << text;
    // Looks the name up in another case and expects the text with its backslash escapes removed.
    const auto note =
        SettingsFile(userFile.string()).Find("HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10", "NOTE");
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->type, SettingType::Text);
    EXPECT_EQ(note->text, "keep \"me\"");
#endif
    // The other key's value is not ours.
    ClearUser();
    User("");
    AddToUser("\r\n[HKEY_CURRENT_USER\\Software\\Someone Else]\r\n\"Width\"=dword:00000009\r\n");
    EXPECT_EQ(ReadUserSetting("Width", 3), 3);
}

// The exit stores all its values in one write; what that leaves must be what
// storing them one at a time left, names in other case and repeats included.
TEST_F(Settings, ValuesStoredInOneWriteLeaveWhatOneWriteEachLeft) {
    // PortNum comes twice, in different case, with -1 and then 4. Top meets an existing "TOP" in
    // the second starting text, and NewValue is in neither.
    const std::vector<UserSetting> values = {
        {"PortType", 2}, {"portnum", -1}, {"Top", INT32_MIN}, {"PortNum", 4}, {"NewValue", 7}};
    const std::string before[] = {
        "",
        "\"PortNum\"=dword:00000009\r\n\"Other\"=hex:01,02\r\n\"TOP\"=dword:00000001\r\n",
    };
    for (const std::string& earlier : before) {
        SCOPED_TRACE(earlier);
        // Both ways of writing have to start from the same content, so this runs before each. An
        // empty text leaves no key at all, not an empty one.
        const auto reset = [&] {
            ClearUser();
            if (!earlier.empty()) User(earlier);
        };
        reset();
        for (const UserSetting& v : values) ASSERT_TRUE(WriteUserSetting(v.name, v.value));
        const std::string oneByOne = UserText();
        reset();
        ASSERT_TRUE(WriteUserSettings(values));
        // Compares the whole text, so the order of the values and the spelling of their names must
        // agree too, not just the numbers.
        EXPECT_EQ(UserText(), oneByOne);
        EXPECT_EQ(ReadUserSetting("PortNum", 0), 4) << "the last of a name wins";
        EXPECT_EQ(ReadUserSetting("Top", 0), INT32_MIN);
    }
}

// The limit lies between 254 and 255 characters. A longer text gives the caller's default, not a
// shortened value.
TEST_F(Settings, DriverTextLongerThanTheRegistryBufferIsIgnored) {
    Driver("\"A\"=\"" + std::string(254, 'x') + "\"\r\n\"B\"=\"" + std::string(255, 'x') + "\"\r\n");
    EXPECT_EQ(ReadDriverSetting("A", "d"), std::string(254, 'x'));
    EXPECT_EQ(ReadDriverSetting("B", "d"), "d");
    EXPECT_EQ(ReadDriverSetting("defaultporttype", "d"), "d");
}

// What follows concerns the settings files alone.
#if !defined(_WIN32)

TEST_F(Settings, DamagedFilesGiveDefaultsAndAreReplacedOnWrite) {
    // The length 11 is given because the text starts with a zero byte, at which a plain C string
    // would end. The third entry has a valid key and value and lacks just the header line, which
    // is enough to have its PortNum ignored.
    const std::string damaged[] = {
        std::string("\0\xFF\xFE garbage", 11),
        "",
        "[HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10]\r\n\"PortNum\"=dword:00000001\r\n",
    };
    for (const std::string& text : damaged) {
        Write(userFile, text);
        EXPECT_EQ(ReadUserSetting("PortNum", 42), 42);
        ASSERT_TRUE(WriteUserSetting("PortNum", 3));
        EXPECT_EQ(ReadUserSetting("PortNum", 42), 3);
    }
    // Damaged value lines alone are passed over.
    User(
        "\"PortNum\"=dword:123\r\n\"PortType\"=dword:0000000g\r\n\"Top\"=\"open\r\n\"Left\r\n"
        "\"Width\"=dword:00000010\r\n");
    // The seeded lines have too few digits, a digit that is not hexadecimal, an unclosed quote and
    // a name without a value. Width comes after them, so its 16 (hex 10) proves that reading goes
    // on past bad lines.
    EXPECT_EQ(ReadUserSetting("PortNum", 42), 42);
    EXPECT_EQ(ReadUserSetting("PortType", 42), 42);
    EXPECT_EQ(ReadUserSetting("Top", 42), 42);
    EXPECT_EQ(ReadUserSetting("Width", 42), 16);

    // A header without its version part is refused as well, so the driver's "1" is not seen.
    Write(machineFile, "Windows Registry Editor\r\n" + DriverKeyLine + "\"DefaultPortNum\"=\"1\"\r\n");
    EXPECT_EQ(ReadDriverSetting("DefaultPortNum", "-1"), "-1");
}

TEST_F(Settings, FileIsWrittenWhereTheEnvironmentSays) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied because the pointer from getenv may no longer be valid once the variable is changed
    // below.
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    // The two direct paths take precedence, so they have to go before the fallback locations can
    // be seen.
    SetEnv("DUPLICON_USER_SETTINGS", std::nullopt);
    SetEnv("DUPLICON_MACHINE_SETTINGS", std::nullopt);
    SetEnv("XDG_CONFIG_HOME", (dir / "config").string());
    EXPECT_EQ(UserSettingsPath(), (dir / "config" / "duplicon" / "settings.reg").string());
    EXPECT_EQ(MachineSettingsPath(), "/etc/duplicon/driver.reg");
    ASSERT_TRUE(WriteUserSetting("PortType", 6));
    EXPECT_TRUE(fs::exists(dir / "config" / "duplicon" / "settings.reg"));
    SetEnv("XDG_CONFIG_HOME", std::nullopt);
    // Just the path is compared here; nothing is written, as this would be the real home folder.
    // Without HOME there is nothing to compare.
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(UserSettingsPath(), std::string(home) + "/.config/duplicon/settings.reg");
    }
    if (xdg != nullptr) SetEnv("XDG_CONFIG_HOME", savedXdg);
}

// Every exit stores the settings, mostly as they already are: a file that
// would come out the same is not written again (each write waits for the
// disk twice). A new file, a change or a file in another form is written.
TEST_F(Settings, AFileThatWouldNotChangeIsNotWrittenAgain) {
    ASSERT_TRUE(WriteUserSettings({{"PortType", 1}, {"PortNum", 0}}));
    // A write puts a new file in place of the old one, so inode and device tell whether one took
    // place, which equal content could not show.
    const auto identity = [&] {
        struct stat st {};
        EXPECT_EQ(stat(userFile.c_str(), &st), 0);
        return std::pair{st.st_ino, st.st_dev};
    };
    const auto written = identity();
    const std::string text = UserText();

    // Given in the other order on purpose: the order of the values passed in must not count as a
    // change.
    ASSERT_TRUE(WriteUserSettings({{"PortNum", 0}, {"PortType", 1}}));
    EXPECT_EQ(identity(), written) << "the same values: the file stays as it is";
    EXPECT_EQ(UserText(), text);

    ASSERT_TRUE(WriteUserSetting("PortNum", 2));
    EXPECT_NE(identity(), written) << "a change is written";
    EXPECT_EQ(ReadUserSetting("PortNum", 0), 2);

    // The same values in a file with bare line feeds: written out again,
    // with the line ends the program writes.
    Write(userFile,
          "Windows Registry Editor Version 5.00\n\n[" + UserKeyName + "]\n\"PortNum\"=dword:00000002\n");
    ASSERT_TRUE(WriteUserSetting("PortNum", 2));
    EXPECT_EQ(UserText(), Header + UserKeyLine + "\"PortNum\"=dword:00000002\r\n");
}

TEST_F(Settings, UnwritableFolderIsReportedAsNotStored) {
    // A file where the folder should be.
    Write(dir / "user", "in the way");
    // The settings path runs through "user", now a plain file, so its folder can't be created,
    // whatever rights the test runs with. The failure comes back as false, and a later read gives
    // the default.
    EXPECT_FALSE(WriteUserSetting("PortNum", 1));
    EXPECT_EQ(ReadUserSetting("PortNum", 9), 9);
}

#endif

}  // namespace
