// Feeds arbitrary command lines to the window program's start-up, which
// takes an image file and the word AUTO. Words are separated by NUL bytes; a
// word starting with '@' is replaced by the name of a scratch file holding
// the rest of the word, so the image loader behind the command line is
// reached too. Whatever the words, the start-up either loads an image or
// ends the program with a message, never silently.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/PkGenCore.h"
#include "bus/Platform.h"

namespace {

class SilentOperator : public Operator {
public:
    int messages = 0;
    void MessageBeep(BeepKind) override {}
    void PlainMessage(const std::string&) override { ++messages; }
    void WarningBox(const std::string&, const std::string&) override { ++messages; }
    void InformationBox(const std::string&, const std::string&) override { ++messages; }
    void ErrorBox(const std::string&, const std::string&) override { ++messages; }
    bool RetryCancelBox(const std::string&, const std::string&) override {
        ++messages;
        return false;
    }
    bool QuestionBox(const std::string&, const std::string&) override {
        ++messages;
        return false;
    }
    void ShowPortDialog(PortForm&) override {}
    std::optional<std::string> AskSaveFileName(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> AskOpenFileName(const FileDialogOptions&) override { return std::nullopt; }
    void Quit(int) override {}
};

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("duplicon-args-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        // The program's settings stay out of the user's own.
        SetEnv("DUPLICON_USER_SETTINGS", (d / "user.reg").string());
        SetEnv("DUPLICON_MACHINE_SETTINGS", (d / "machine.reg").string());
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    int files = 0;
    for (size_t pos = 0; pos <= input.size() && args.size() < 8;) {
        size_t end = input.find('\0', pos);
        if (end == std::string::npos) end = input.size();
        std::string word = input.substr(pos, end - pos);
        if (!word.empty() && word[0] == '@') {
            const auto path = Folder() / ("image" + std::to_string(files++) + ".pkf");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << word.substr(1);
            word = path.string();
        }
        args.push_back(word);
        pos = end + 1;
    }

    GenGlob glob;
    SilentOperator op;
    PkGenCore core(glob, op);
    core.FormCreate(args, 1920, 1080);
    if (core.Terminated()) {
        // Ended at start: only with a message, and only for a bad image.
        if (op.messages == 0 || args.empty()) std::abort();
    } else if (!args.empty()) {
        if (core.Pages.Empty()) std::abort();
        std::string second = args.size() > 1 ? args[1] : "";
        for (auto& c : second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (core.AutoWrite != (second == "AUTO")) std::abort();
    }
    return 0;
}
