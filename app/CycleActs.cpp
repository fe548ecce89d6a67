// The operator's acts: the buttons, tabs and menus of the main window and
// the Source tab's file buttons. Each only sets the mode and the captions;
// the next step acts on them.
#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

void PkGenCore::ReadButtonClick() {
    if (ReadButtonCaption == CancelReadCaption) {
        ReadButtonCaption = ReadCaption;
        SetMode(CycleMode::Idle);
    } else {
        ReadButtonCaption = CancelReadCaption;
        SetMode(CycleMode::FindSource);
    }
    ForgetSearch();
    // A click leaves no device's absence standing from the step before it.
    NoDevice(false);
    ClearSource();
}

void PkGenCore::WriteButtonClick() {
    if (Pages.Empty()) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.PlainMessage("ERROR, no data to write, go back to SOURCE tab!");
        return;
    }
    verifyOnly_ = false;
    if (WriteButtonCaption == CancelWriteCaption) {
        RecordLeft(NoDeviceVisible ? "the device was pulled, and the copy cancelled by the operator"
                                   : "cancelled by the operator");
        WriteButtonCaption = WriteCaption;
        StatusLabel.clear();
        SetMode(CycleMode::Idle);
    } else {
        if (RefuseUnexpectedImage() || RecordRefuses()) return;
        WriteButtonCaption = CancelWriteCaption;
        SetMode(CycleMode::FindDestination);
    }
    ForgetSearch();
    NoDevice(false);
    ROMDestLabel.clear();
    TypeDestLabel.clear();
    StatusLabel.clear();
}

void PkGenCore::VerifyButtonClick() {
    if (WriteButtonCaption == CancelWriteCaption) WriteButtonClick();
    WriteButtonClick();
    verifyOnly_ = WriteButtonCaption == CancelWriteCaption;
}

void PkGenCore::NoteBookChange(int newPage) {
    ActivePage = newPage;
    if (newPage != SourcePage && ReadButtonCaption == CancelReadCaption) ReadButtonClick();
    if (newPage != DestinationPage && WriteButtonCaption == CancelWriteCaption) WriteButtonClick();
}

void PkGenCore::MenuPortClick() {
    Port.SelPortNum = g_.PortNum;
    Port.SelPortType = g_.PortType;
    Port.EndOpenSession();
    // The running operation is abandoned; the buttons keep their captions.
    Mode = CycleMode::VerifyPort;
    ModeAfterPort = CycleMode::Idle;
    g_.PortState = 1;
}

void PkGenCore::PageListClick(int16_t index) {
    Pages.SetItemIndex(index);
    Grid.DisplayPageItem(Pages, index);
}

bool PkGenCore::SaveEnabled() const {
    const CycleMode mode = Mode == CycleMode::VerifyPort ? ModeAfterPort : Mode;
    return mode != CycleMode::ReadSource && mode != CycleMode::WritePages &&
           mode != CycleMode::ProgramEprom && mode != CycleMode::CheckBlank && mode != CycleMode::ReadBack;
}

FileDialogOptions PkGenCore::DialogOptions() const {
    FileDialogOptions options;
    options.folder = DialogFolder(FileFolder, ProgramFolder, DocumentsFolder);
    return options;
}

void PkGenCore::SaveButtonClick() {
    if (!SaveEnabled()) return;
    const auto path = op_.AskSaveFileName(DialogOptions());
    if (!path) return;
    FileFolder = FolderOf(*path);
    std::string error;
    if (!WriteFileAtomically(*path, ImageFileTextWithSource(Pages, SourceRom), error))
        op_.ErrorBox(error, g_.MsgTitle);
}

void PkGenCore::ReadFileButtonClick() {
    if (!FileButtonsEnabled()) return;
    const auto path = op_.AskOpenFileName(DialogOptions());
    if (path) FileFolder = FolderOf(*path);
    LoadUnreadable = false;
    // A file that did not load leaves the image in hand, and the grid on it.
    if (path && !LoadFile(*path)) {
        // The loader has its own words for a file it cannot open or a line it
        // cannot read; a file with nothing to load would otherwise pass in
        // silence, with the old image looking as if it came from it.
        if (LoadHeldNoPage)
            OwnMessage("ERROR, the file " + *path +
                           " holds no page and no application register: is it a copy image file (.PKF)? "
                           "The image in hand is kept.",
                       false);
        return;
    }
    // The packets first, so the row shown carries its multi-page colours.
    ops_->ReCalPackets();
    if (!Pages.Empty()) {
        Pages.SetItemIndex(0);
        Grid.DisplayPageItem(Pages, 0);
    }
}

bool PkGenCore::LoadFile(const std::string& path) {
    LoadUnreadable = false;
    LoadHeldNoPage = false;
    std::string sourceRom;
    const bool loaded = ops_->LoadPuckletFileMap(path, sourceRom);
    // The source number and the count belong to the image in hand, which a
    // failed load leaves as it was.
    if (loaded) {
        ImageTaken(sourceRom);
        NewImage(PathText(Utf8Path(path).filename()));
        imagePath_ = path;
    }
    return loaded;
}

void PkGenCore::TakeImage(PageList& rows, int16_t pageCount, const std::string& sourceRom) {
    if (Pages.TakeRows(rows) > 0) RowsReplaced();
    PageCount = pageCount;
    ImageTaken(sourceRom);
}

void PkGenCore::ImageTaken(const std::string& sourceRom) {
    CopiesDone = 0;
    SourceRom = sourceRom;
}

void PkGenCore::RowsReplaced() {
    Reader.Reset();
    TypeLabel.clear();
    ROMLabel.clear();
}
