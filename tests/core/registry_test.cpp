// The settings store on Windows, in the registry itself: where the values
// land, their types, the key levels the program makes, and that a test run
// leaves the user's own keys as they were. Runs under Wine in CI.
#include <gtest/gtest.h>

#if defined(_WIN32)

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "store/regun.h"
#include "support/ScratchRegistry.h"

namespace {

// Exercises the settings functions of store/regun.h and looks at the outcome with plain registry
// calls, so a mistake shared by the store's reader and writer cannot hide itself. A
// ScratchRegistry stands in for the real roots while it lives, so a test makes one before it
// touches a setting. Set plants values behind the store's back, while Raw and KeyClass fetch what
// is there. The last test works the other way round: it records the real key first, lets a scratch
// registry come and go, and compares afterwards.
constexpr const char* UserPath = "Software\\Korvane\\Duplicon\\3.10";

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// An absent key, an absent value and data over the 1024-byte buffer all come back as nullopt.
std::optional<RawValue> Raw(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    RawValue value;
    value.bytes.resize(1024);
    DWORD size = static_cast<DWORD>(value.bytes.size());
    const LONG result = RegQueryValueExA(key, name, nullptr, &value.type, value.bytes.data(), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    // The query has put the stored length in size. Trimming to it makes a comparison of bytes
    // check the length too: a DWORD leaves 4 of the 1024.
    value.bytes.resize(size);
    return value;
}

std::optional<std::string> KeyClass(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char text[256] = {};
    DWORD size = sizeof text;
    const LONG result = RegQueryInfoKeyA(key, text, &size, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    // On return size leaves out the terminating null, so "Per-User Data" gives 13 characters.
    return std::string(text, size);
}

// RegCreateKeyExA makes the missing levels of the path and opens a key that is already there, so
// repeated calls add values to one key.
void Set(HKEY root, const char* path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(Registry, AWriteMakesEachLevelWithItsClassAndStoresFourLittleEndianBytes) {
    ScratchRegistry registry;
    // A class is given to a key only when it is created. The levels must be absent here, or the
    // classes checked below would not come from these writes.
    ASSERT_FALSE(KeyClass(HKEY_CURRENT_USER, "Software\\Korvane"));
    ASSERT_TRUE(WriteUserSetting("PortNum", -1));
    // Four different bytes show the byte order, which -1 cannot, its bytes being all 0xFF.
    ASSERT_TRUE(WriteUserSetting("Width", 0x01020304));
    for (const char* level : {"Software\\Korvane", "Software\\Korvane\\Duplicon", UserPath}) {
        EXPECT_EQ(KeyClass(HKEY_CURRENT_USER, level), "Per-User Data") << level;
    }
    const auto portNum = Raw(HKEY_CURRENT_USER, UserPath, "PortNum");
    ASSERT_TRUE(portNum);
    EXPECT_EQ(portNum->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(portNum->bytes, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
    const auto width = Raw(HKEY_CURRENT_USER, UserPath, "Width");
    ASSERT_TRUE(width);
    EXPECT_EQ(width->bytes, (std::vector<BYTE>{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(ReadUserSetting("PortNum", 7), -1);
    // Nothing lands in the machine-wide root.
    EXPECT_FALSE(KeyClass(HKEY_LOCAL_MACHINE, "Software"));
}

TEST(Registry, AKeyThatExistsKeepsItsValues) {
    ScratchRegistry registry;
    const DWORD nine = 9;
    Set(HKEY_CURRENT_USER, UserPath, "Top", REG_DWORD, &nine, sizeof nine);
    ASSERT_TRUE(WriteUserSetting("Left", 5));
    EXPECT_EQ(ReadUserSetting("Top", 0), 9);
    EXPECT_EQ(ReadUserSetting("Left", 0), 5);
}

TEST(Registry, WithoutASoftwareKeyNothingIsStored) {
    ScratchRegistry registry;
    registry.Delete("HKEY_CURRENT_USER\\Software");
    EXPECT_FALSE(WriteUserSetting("PortNum", 3));
    // The failed write must not have made the missing Software key on its way.
    EXPECT_FALSE(KeyClass(HKEY_CURRENT_USER, "Software"));
    EXPECT_EQ(ReadUserSetting("PortNum", 42), 42);
}

TEST(Registry, OnlyTheRightTypeIsRead) {
    ScratchRegistry registry;
    const char* driverPath = "Software\\Korvane\\Pucklet Ovrik\\3.00";
    const char text[] = "3";
    const unsigned long long wide = 3;
    // The same four bytes as the DWORD 3 on a little-endian machine, so the type alone can make
    // the reader turn them down.
    const BYTE four[4] = {3, 0, 0, 0};
    const DWORD three = 3;
    Set(HKEY_CURRENT_USER, UserPath, "AsText", REG_SZ, text, sizeof text);
    Set(HKEY_CURRENT_USER, UserPath, "AsQword", REG_QWORD, &wide, sizeof wide);
    Set(HKEY_CURRENT_USER, UserPath, "AsBinary", REG_BINARY, four, sizeof four);
    Set(HKEY_CURRENT_USER, UserPath, "AsDword", REG_DWORD, &three, sizeof three);
    EXPECT_EQ(ReadUserSetting("AsText", -5), -5);
    EXPECT_EQ(ReadUserSetting("AsQword", -5), -5);
    EXPECT_EQ(ReadUserSetting("AsBinary", -5), -5);
    EXPECT_EQ(ReadUserSetting("AsDword", -5), 3);

    Set(HKEY_LOCAL_MACHINE, driverPath, "AsText", REG_SZ, text, sizeof text);
    Set(HKEY_LOCAL_MACHINE, driverPath, "AsExpand", REG_EXPAND_SZ, text, sizeof text);
    Set(HKEY_LOCAL_MACHINE, driverPath, "AsDword", REG_DWORD, &three, sizeof three);
    EXPECT_EQ(ReadDriverSetting("AsText", "d"), "3");
    EXPECT_EQ(ReadDriverSetting("AsExpand", "d"), "d");
    EXPECT_EQ(ReadDriverSetting("AsDword", "d"), "d");
    // The driver's text is never looked for under the user's root.
    EXPECT_EQ(ReadDriverSetting("AsText", "d"), "3");
    registry.Delete("HKEY_LOCAL_MACHINE\\Software");
    EXPECT_EQ(ReadDriverSetting("AsText", "d"), "d");
}

// The user's own key, read with the real roots in place.
struct RealState {
    bool exists = false;
    std::optional<RawValue> portNum;
    bool operator==(const RealState& o) const {
        // has_value is compared first, so once portNum is known to be set, o.portNum is set as
        // well and may be dereferenced.
        return exists == o.exists && portNum.has_value() == o.portNum.has_value() &&
               (!portNum || (portNum->type == o.portNum->type && portNum->bytes == o.portNum->bytes));
    }
};

RealState ReadRealState() {
    RealState s;
    s.exists = KeyClass(HKEY_CURRENT_USER, UserPath).has_value();
    s.portNum = Raw(HKEY_CURRENT_USER, UserPath, "PortNum");
    return s;
}

TEST(Registry, ARunLeavesTheRealKeysAsTheyWere) {
    const RealState before = ReadRealState();
    std::string scratch;
    {
        ScratchRegistry registry;
        scratch = registry.RealPath();
        SavedBounds saved;
        WriteExitSettings(7, 3, WindowGeometry{30, 40, 500, 350, false, false}, saved);
        // Shows that the settings really were written somewhere. Without it, unchanged real keys
        // would prove nothing.
        ASSERT_EQ(ReadUserSetting("PortType", 0), 7);
        ASSERT_EQ(ReadUserSetting("Width", 0), 500);
    }
    // Read after the block has ended, when the scratch registry is destroyed and the real roots
    // are back.
    EXPECT_TRUE(ReadRealState() == before);
    EXPECT_FALSE(KeyClass(HKEY_CURRENT_USER, scratch)) << scratch;
    // A user who already has the key may well have a PortType of 7, so this check needs the key to
    // have been absent before.
    if (!before.exists) {
        EXPECT_NE(ReadUserSetting("PortType", -9), 7);
    }
}

}  // namespace

#endif
