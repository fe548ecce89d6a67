// Builds a bench folder from arbitrary bytes, with many files and large ones,
// and opens a session on it through the fourteen driver functions, as the
// program does: the bench is whatever a person left in the folder.
//
// The input is text. A line "--- NAME" starts a file NAME in the bench (a
// relative path of letters, digits, '.', '_', '-' and '/'); "--- NAME xN"
// makes N copies of it, numbered. Inside a file, "+++ K TEXT" stands for K
// lines of TEXT. Other lines are the file's lines.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simbus/Exports.h"
#include "simbus/SimControl.h"

namespace {

constexpr size_t kMaxBytes = 2u << 20;  // all files together, past the largest device file taken
constexpr long kMaxFiles = 1100;        // past the most device files a bench takes

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("duplicon-benchdir-fuzz-" + std::to_string(getpid()));
    return dir;
}

bool SafeName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '/' || name.find("..") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-' || c == '/';
    });
}

struct File {
    std::string name;
    long copies = 1;
    std::string text;
};

std::vector<File> Files(const std::string& input) {
    std::vector<File> files;
    size_t total = 0;
    for (size_t pos = 0; pos < input.size();) {
        size_t end = input.find('\n', pos);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("--- ", 0) == 0) {
            File f;
            f.name = line.substr(4);
            if (const size_t x = f.name.rfind(" x"); x != std::string::npos) {
                f.copies = std::clamp(std::atol(f.name.c_str() + x + 2), 1L, kMaxFiles);
                f.name.erase(x);
            }
            if (SafeName(f.name)) files.push_back(f);
            continue;
        }
        if (files.empty()) continue;
        File& f = files.back();
        long repeat = 1;
        std::string text = line;
        if (line.rfind("+++ ", 0) == 0) {
            char* rest = nullptr;
            repeat = std::clamp(std::strtol(line.c_str() + 4, &rest, 10), 0L, 100000L);
            text = *rest == ' ' ? std::string(rest + 1) : std::string(rest);
        }
        for (long i = 0; i < repeat && total <= kMaxBytes; ++i) {
            f.text += text + "\n";
            total += static_cast<size_t>(f.copies) * (text.size() + 1);
        }
    }
    return files;
}

void Build(const std::vector<File>& files) {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    std::filesystem::create_directories(Folder() / "bus");
    long written = 0;
    for (const File& f : files) {
        for (long c = 0; c < f.copies && written < kMaxFiles; ++c, ++written) {
            std::filesystem::path path = Folder() / f.name;
            if (f.copies > 1) path.replace_filename(std::to_string(c) + "-" + path.filename().string());
            std::filesystem::create_directories(path.parent_path(), ec);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << f.text;
        }
    }
}

// A session on one port, through every one of the driver functions.
void Session(int16_t portType, int16_t portNum) {
    const int32_t session = OvExtendedStartSession(portNum, portType, nullptr);
    if (session <= 0) return;
    std::array<unsigned char, OVFS_STATE_SIZE> state{};
    (void)OvSetup(session);
    (void)OvTouchReset(session);
    for (int found = 0; found < 64 && OvNext(session, state.data()) > 0; ++found) {
        std::array<int16_t, 8> rom{};
        (void)OvRom(session, state.data(), rom.data());
        if (OvAccess(session, state.data()) == 1) {
            (void)OvTouchByte(session, 0xF0);
            (void)OvTouchByte(session, 0x00);
            (void)OvTouchByte(session, 0x00);
            std::array<unsigned char, 40> block;
            block.fill(0xFF);
            (void)OvBlockStream(session, block.data(), static_cast<int16_t>(block.size()));
        }
        if (OvStrongAccess(session, state.data()) == 1) {
            std::array<unsigned char, 64> page{};
            (void)OvExtendedReadPage(session, state.data(), 0, page.data(), 0);
            (void)OvExtendedReadPage(session, state.data(), 1, page.data(), 0);
            // Programming a byte to what an erased byte holds changes nothing.
            std::array<int16_t, 1024> work{};
            (void)OvProgramByte(session, state.data(), 0xFF, 0, 0, work.data(), 0);
        }
    }
    (void)OvEndSession(session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Build(Files(std::string(reinterpret_cast<const char*>(data), size)));
    simbus::Reset();
    simbus::UseVirtualClock(true);
    // A bench that cannot be read says so, and the driver says it too.
    const std::string error = simbus::LoadBench(Folder().string());
    std::array<char, OVFS_TEXT_SIZE> text{};
    (void)Get_Version(text.data());
    if (!error.empty() && std::string(text.data()).find("BENCH ERROR") == std::string::npos) std::abort();
    for (int16_t type = 0; type < 16; ++type) {
        (void)OvGetTypeVersion(type, text.data());
        if (std::find(text.begin(), text.end(), '\0') == text.end()) std::abort();
    }
    Session(1, 0);
    Session(1, 1);
    Session(2, 1);
    if (simbus::OpenSessionCount() != 0) std::abort();
    simbus::Reset();
    return 0;
}
