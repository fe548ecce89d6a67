// Feeds arbitrary bytes to the settings store as both the user's and the
// machine's settings file: people edit them by hand and other programs write
// them. Whatever they hold, the start-up settings stay within their ranges,
// and a value the program stores reads back as stored, with the rest of the
// file kept.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bus/Platform.h"
#include "store/SettingsFile.h"
#include "store/regun.h"

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("duplicon-settings-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

const std::string kUserKey = std::string("HKEY_CURRENT_USER\\") + UserKeyPath;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto user = Folder() / "user.reg";
    const auto machine = Folder() / "machine.reg";
    Write(user, text);
    Write(machine, text);
    SetEnv("DUPLICON_USER_SETTINGS", user.string());
    SetEnv("DUPLICON_MACHINE_SETTINGS", machine.string());

    const StartSettings s = ReadStartSettings(1920, 1080);
    if (s.PortState != 1 && s.PortState != 3) std::abort();
    if (s.PortState == 3 && (s.PortType < 0 || s.PortNum < 0)) std::abort();
    if (s.PortState == 1 && (s.PortType != 0 || s.PortNum != 0)) std::abort();
    if (s.placeWindow && (s.Width <= 0 || s.Height <= 0)) std::abort();
    (void)ReadDriverSetting("PortType", "");
    (void)ReadDriverSetting("PortNum", "");

    // A value stored is found again, in the text written and once more after
    // that text is read back; what else the file said is not lost.
    SettingsFile file(user.string());
    const auto otherBefore = file.Find(kUserKey, "Top");
    file.SetDword(kUserKey, "PortNum", 0x1234);
    const std::string written = file.Text();
    Write(user, written);
    SettingsFile again(user.string());
    const auto found = again.Find(kUserKey, "PortNum");
    if (!found || found->type != SettingType::Dword || found->number != 0x1234) std::abort();
    if (again.Text() != written) std::abort();
    if (!file.Damaged()) {
        const auto otherAfter = again.Find(kUserKey, "Top");
        if (otherBefore.has_value() != otherAfter.has_value()) std::abort();
        if (otherBefore &&
            (otherBefore->type != otherAfter->type || otherBefore->number != otherAfter->number ||
             otherBefore->text != otherAfter->text))
            std::abort();
    }
    if (ReadUserSetting("PortNum", -1) != 0x1234) std::abort();
    return 0;
}
