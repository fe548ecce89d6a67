// Feeds arbitrary bytes to the copy image loader, the one parser of outside
// input a user hands the program, and checks what a load must leave behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Operator.h"
#include "read/Packets.h"
#include "store/CopyImageFile.h"

namespace {

// Answers nothing and shows nothing; a file load asks no questions.
class SilentOperator : public Operator {
public:
    void MessageBeep(BeepKind) override {}
    void PlainMessage(const std::string&) override {}
    void WarningBox(const std::string&, const std::string&) override {}
    void InformationBox(const std::string&, const std::string&) override {}
    void ErrorBox(const std::string&, const std::string&) override {}
    bool RetryCancelBox(const std::string&, const std::string&) override { return false; }
    bool QuestionBox(const std::string&, const std::string&) override { return false; }
    void ShowPortDialog(PortForm&) override {}
    std::optional<std::string> AskSaveFileName(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> AskOpenFileName(const FileDialogOptions&) override { return std::nullopt; }
    void Quit(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PageList list;
    int16_t pageCount = 0;
    SilentOperator op;
    ImageLoadTarget target{list, pageCount, op, nullptr};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool loaded = LoadPuckletText(text, target);

    if (loaded == list.Empty()) std::abort();
    int16_t previous = -2;
    for (int16_t row = 0; row < list.Count(); ++row) {
        const PageInfo& info = list.Row(row);
        // Register first, then pages in ascending order, each of its full size.
        if (info.PageNum <= previous || info.PageNum >= pageCount) std::abort();
        if (info.Length != (info.Kind == KindAppRegister ? 8 : 32)) std::abort();
        previous = info.PageNum;
    }
    // What was loaded must survive the rest of the program's handling of it.
    ReCalPackets(list, pageCount);
    const std::string saved = ImageFileText(list);
    PageList again;
    int16_t againCount = 0;
    ImageLoadTarget reload{again, againCount, op, nullptr};
    LoadPuckletText(saved, reload);
    if (again.Count() != list.Count() || ImageFileText(again) != saved) std::abort();
    return 0;
}
