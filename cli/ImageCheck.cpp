/*
 * Tests files before a command relies on them and words each problem as one line of text, with
 * nullopt meaning no objection. An image is loaded through an operator that collects messages
 * instead of showing them, so the caller decides how to report them. Lines the loader passed over
 * travel with the checked image; from them a cut-off line can then become a refusal, while the
 * notes can also be printed as warnings. Output paths are tested by creating a short-lived file in
 * their folder.
 */
#include "cli/ImageCheck.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "bus/Platform.h"
#include "cli/Console.h"
#include "cli/Record.h"

namespace {

// Keeps what the loader says instead of showing it: the command words the
// message itself.
class SilentOperator : public Operator {
public:
    // Plain messages, warnings and errors in the order they came; information boxes are dropped.
    std::vector<std::string> said;
    void MessageBeep(BeepKind) override {}
    void PlainMessage(const std::string& text) override { said.push_back(text); }
    void WarningBox(const std::string& text, const std::string&) override { said.push_back(text); }
    void InformationBox(const std::string&, const std::string&) override {}
    void ErrorBox(const std::string& text, const std::string&) override { said.push_back(text); }
    // Questions get "no" and file dialogs get no name, so a load never waits for a user.
    bool RetryCancelBox(const std::string&, const std::string&) override { return false; }
    bool QuestionBox(const std::string&, const std::string&) override { return false; }
    void ShowPortDialog(PortForm&) override {}
    std::optional<std::string> AskSaveFileName(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> AskOpenFileName(const FileDialogOptions&) override { return std::nullopt; }
    void Quit(int) override {}
};

}  // namespace

// The most exact reason wins: an unreadable file, then a bad line with its number, then the
// loader's first message, then a load that found nothing.
std::optional<std::string> CheckImageFile(const std::string& path, CheckedImage* image) {
    std::string why;
    const auto text = ReadImageFile(path, why);
    if (!text) return "cannot open image file " + path + ": " + why;

    PageList list;
    int16_t pageCount = 0;
    SilentOperator op;
    ImageLoadTarget target{list, pageCount, op, {}};
    const bool loaded = LoadPuckletText(*text, target);
    if (target.badLine > 0) {
        // 8 bytes are 16 hexadecimal digits, 32 bytes are 64.
        const int bytes = target.badKey == "APPLICATION REGISTER" ? 8 : 32;
        return "image file " + path + ", line " + std::to_string(target.badLine) + ": " + target.badKey +
               " does not hold " + std::to_string(bytes) +
               " bytes of two hexadecimal digits each: correct the line or read the source again";
    }
    if (!op.said.empty()) return "image file " + path + " cannot be loaded: " + op.said.front();
    if (!loaded)
        return "image file " + path +
               " holds no page and no application register: is it a copy image file (.pkf)?";
    // Filled only after every test has passed, so on a refusal the caller's image is unchanged.
    // Null is allowed when only the verdict is wanted.
    if (image) {
        image->rows.TakeRows(list);
        image->pageCount = pageCount;
        image->sourceRom = target.sourceRom.value_or("");
        image->passedOver = std::move(target.passedOver);
    }
    return std::nullopt;
}

// The first note marked as cut off refuses the image; other passed-over lines do not.
std::optional<std::string> CutOffRefusal(const std::string& path, const CheckedImage& image) {
    for (const ImageLineNote& note : image.passedOver)
        if (note.cutOff)
            return "image file " + path + ", line " + std::to_string(note.line) + ": " + note.text +
                   ". The file may have lost its end: nothing is written or compared from it; read the "
                   "source again, or end the file after its last whole line";
    return std::nullopt;
}

void WarnPassedOver(const std::string& path, const std::vector<ImageLineNote>& passedOver) {
    for (const ImageLineNote& note : passedOver) {
        if (console::Json())
            console::JsonLine(JsonText({{"warning", note.text}, {"file", path}, {"line", note.line}}));
        else
            console::Complain("duplicon-cli: warning: image file " + path + ", line " +
                              std::to_string(note.line) + ": " + note.text);
    }
}

// Tests the folder and never opens the target itself, so a file already there keeps its contents.
std::optional<std::string> CheckWritable(const std::string& path) {
    std::error_code ec;
    const auto p = Utf8Path(path);
    if (std::filesystem::is_directory(p, ec))
        return "cannot write " + path + ": it is a folder, give a file name";
    auto folder = p.parent_path();
    // A bare name such as "copy.pkf" has no parent path and means the current folder.
    if (folder.empty()) folder = ".";
    const auto u8 = folder.u8string();
    const std::string shown(u8.begin(), u8.end());
    // Asked before the missing-folder test, which would otherwise report a file in the folder's
    // place as not existing.
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec))
        return "cannot write " + path + ": " + shown + " is a file, not a folder";
    if (!std::filesystem::is_directory(folder, ec))
        return "cannot write " + path + ": the folder " + shown + " does not exist; create it first";
    // Only trying tells whether the folder takes new files (rights, a
    // read-only mount, an ACL): a probe file, removed at once.
    for (int i = 0; i < 100; ++i) {
        const auto probe = folder / (".duplicon-probe-" + std::to_string(i));
        // A name already taken is skipped, because opening it with "wb" would empty that file.
        if (std::filesystem::exists(probe, ec)) continue;
        const auto probeText = probe.u8string();
        std::FILE* f = OpenFile(std::string(probeText.begin(), probeText.end()), "wb");
        if (f == nullptr) {
            return "cannot write " + path + ": the folder " + shown + " does not take new files (" +
                   ErrorText(errno) + ")";
        }
        std::fclose(f);
        std::filesystem::remove(probe, ec);
        return std::nullopt;
    }
    return std::nullopt;  // the save itself reports what stands in its way
}
