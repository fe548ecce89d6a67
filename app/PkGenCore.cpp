#include "app/PkGenCore.h"

#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "store/CopyImageFile.h"

PkGenCore::PkGenCore(GenGlob& glob, Operator& op)
    : Setup(op), Port(glob, op), g_(glob), op_(op), busOps_(std::make_unique<BusOps>(glob, op, *this)) {
    ops_ = busOps_.get();
    // The port dialog stops the timer around its own error box.
    Port.SetMainTimer = [this](bool on) { IdleTimerEnabled = on; };
}

PkGenCore::~PkGenCore() = default;

void PkGenCore::SetSimulated(bool simulated) {
    simulated_ = simulated;
    Caption = simulated ? "Duplicon - simulated Strandnet bus, no hardware" : "Duplicon";
}

void PkGenCore::Terminate(int status) {
    if (!terminated_) {
        terminated_ = true;
        exitStatus_ = status;
        op_.Quit(status);
    }
}

void PkGenCore::FormCreate(const std::vector<std::string>& args, int screenWidth, int screenHeight) {
    g_.ProgramName = "Duplicon";
    g_.MsgTitle = g_.ProgramName;
    AutoWrite = false;

    Placement = ReadStartSettings(screenWidth, screenHeight);
    g_.PortState = Placement.PortState;
    if (Placement.PortState == 3) {
        g_.PortNum = Placement.PortNum;
        g_.PortType = Placement.PortType;
    }

    Catalog.ParseTypes(CatalogText());
    Mode = 5;
    Reader.ReadStep = 0;
    Reader.ReadKind = 4;
    ActivePage = SetupPage;
    Setup.CopyAll = true;
    Setup.ProtectAll = true;
    HandleCommandLine(args);
    IdleTimerEnabled = !terminated_;
}

void PkGenCore::HandleCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return;
    const std::string& path = args[0];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        op_.PlainMessage("ERROR, file (" + path + ") provided on the command line does not exist!");
        Terminate(1);
        return;
    }
    if (!ops_->LoadPuckletFileMap(path)) {
        op_.PlainMessage("ERROR, data not valid in file (" + path + ") provided on the command line!");
        Terminate(1);
        return;
    }
    if (args.size() > 1) {
        std::string word = args[1];
        for (auto& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == "AUTO") {
            AutoWrite = true;
            StartMinimized = true;
        }
    }
}

bool PkGenCore::Terminated() const {
    return terminated_ || Port.QuitRequested();
}

int PkGenCore::ExitStatus() const {
    if (terminated_) return exitStatus_;
    return Port.QuitRequested() ? Port.QuitStatus() : 0;
}

void PkGenCore::IdleTimerTimer() {
    if (Terminated()) return;
    IdleTimerEnabled = false;
    switch (Mode) {
        case 5:
            StepPort();
            break;
        case 1:
            StepFindSource();
            break;
        case 2:
            StepRead();
            break;
        case 6:
            StepFindDestination();
            break;
        case 9:
            StepBlankCheck();
            break;
        case 8:
            StepProgram();
            break;
        case 7:
            StepWrite();
            break;
        default:
            break;  // 0 idle, 3 unused, 4 reading given up
    }
    IdleTimerEnabled = !Terminated();
}

void PkGenCore::StepPort() {
    if (!ops_->PortStep()) return;
    if (Port.QuitRequested()) return;
    StatusBarText = ops_->PortText();
    Mode = 0;
    if (AutoWrite) {
        ActivePage = DestinationPage;
        WriteButtonCaption = CancelWriteCaption;
        Mode = 6;
        ROMDestLabel.clear();
        TypeDestLabel.clear();
        StatusLabel.clear();
    }
}

void PkGenCore::TypeMessage(const std::string& text) {
    const int16_t saved = Mode;
    Mode = 0;
    op_.MessageBeep(BeepKind::Default);
    op_.PlainMessage(text);
    Mode = saved;
}

void PkGenCore::StepFindSource() {
    if (ops_->FindPart("") != FindOutcome::Found) return;
    const InfoType& type = Catalog.Lookup(Rom[0]);
    if (type.MemType == 0 || type.MemType == 5) {
        TypeMessage("ERROR, Pucklet type does not have memory or is unknown, choose another!");
        return;
    }
    PageCount = type.Pages;
    MemType = type.MemType;
    Mode = 2;
}

void PkGenCore::StepRead() {
    const int16_t r = ops_->ReadMemory();
    if (r == 4) {
        ops_->ReCalPackets();
        Pages.SetItemIndex(0);
        Grid.DisplayPageItem(Pages, Pages.ItemIndex());
        ReadButtonCaption = ReadCaption;
        TypeLabel = "Pucklet Type: " + Catalog.Lookup(Rom[0]).Name;
        ROMLabel = "ROM: " + RomText(Rom);
        Mode = 0;
        op_.MessageBeep(BeepKind::Default);
    } else {
        FailureRule(r, "Could not read the device!");
    }
    NoDevice(r == -1);
}

bool PkGenCore::ImageNeedsRegister() const {
    for (int16_t i = 0; i < Pages.Count(); ++i)
        if (Pages.Row(i).Kind == KindAppRegister) return true;
    return false;
}

void PkGenCore::StepFindDestination() {
    const FindOutcome found = ops_->FindPart(Setup.RequiredSN);
    if (found == FindOutcome::WrongLength) {
        Mode = 0;
        return;
    }
    if (found != FindOutcome::Found) return;
    const InfoType& type = Catalog.Lookup(Rom[0]);
    // An image with an application register can only go to a device that has
    // one: any other destination would take the register's bytes into its
    // memory pages (an EPROM at page 0's address), corrupting the copy.
    const bool registerMisfit = type.MemType != 3 && ImageNeedsRegister();
    if (type.MemType < 1 || type.MemType > 4 || registerMisfit) {
        TypeMessage("ERROR, Pucklet destination device not supported!");
        return;
    }
    PageCount = type.Pages;
    MemType = type.MemType;
    if (Pages.Empty()) return;
    if (Pages.Last().PageNum >= PageCount) {
        TypeMessage("ERROR, destination device does not have the necessary pages!");
        return;
    }
    TypeDestLabel = "Pucklet Type: " + type.Name;
    ROMDestLabel = "ROM: " + RomText(Rom);
    WriteIndex = 0;
    if (MemType == 2) {
        Mode = 9;
    } else {
        Mode = 7;
        for (int16_t i = 0; i < Pages.Count(); ++i) Pages.Row(i).Written = 0;
    }
}

void PkGenCore::StepBlankCheck() {
    PageInfo& row = Pages.Row(WriteIndex);
    const int16_t r = ops_->Empty(row.PageNum);
    if (r == 1) {
        row.Written = 0;
        ++WriteIndex;
        if (WriteIndex >= Pages.Count()) {
            Mode = 8;
            WriteIndex = 0;
        }
    } else if (r == -4 || r == -3) {
        Mode = 0;
        op_.MessageBeep(BeepKind::Exclamation);
        op_.WarningBox(r == -4 ? "ERROR, destination device's required pages are redirected!"
                               : "ERROR, destination device's required pages are not empty!",
                       g_.MsgTitle);
        Mode = 6;
    } else {
        FailureRule(r, "Could not read the device!");
    }
    NoDevice(r == -1);
}

void PkGenCore::StepProgram() {
    const int16_t r = ops_->ProgramPage(WriteIndex);
    if (r == 1) {
        ++WriteIndex;
        if (WriteIndex >= Pages.Count()) EndOfWriting();
    } else {
        FailureRule(r, "Could not program the ERPOM device, do you have the correct hardware?");
    }
    NoDevice(r == -1);
}

void PkGenCore::StepWrite() {
    PageInfo& row = Pages.Row(WriteIndex);
    int16_t r;
    if (row.Kind == KindAppRegister) {
        StatusLabel = "Writing Application Register ";
        r = ops_->WriteApplicationReg(row.Data.data());
        if (r == 1) r = ops_->LockApplicationReg();
    } else {
        StatusLabel = "Writing page " + std::to_string(row.PageNum);
        r = ops_->WritePage(row.PageNum, row.Data.data(), row.Length);
    }
    if (r == 1) {
        row.Written = 32;
        ++WriteIndex;
        if (WriteIndex >= Pages.Count()) EndOfWriting();
    } else {
        FailureRule(r, "Could not write the device!");
    }
    NoDevice(r == -1);
}

void PkGenCore::FailureRule(int16_t r, const char* message) {
    if (r >= 0 || r == -1 || r == -200) return;
    if (r == LastError) {
        ++ErrorCount;
    } else {
        ErrorCount = 0;
        LastError = r;
    }
    if (ErrorCount <= 10) return;
    ErrorCount = 0;
    const int16_t mode = Mode;
    Mode = mode == 2 ? 4 : 0;
    op_.MessageBeep(BeepKind::Exclamation);
    op_.WarningBox(message, g_.MsgTitle);
    if (mode == 8 || mode == 9) Mode = 6;
}

void PkGenCore::EndOfWriting() {
    op_.MessageBeep(BeepKind::Default);
    WriteButtonCaption = WriteCaption;
    StatusLabel.clear();
    Mode = 0;
    if (AutoWrite) {
        Terminate(0);
        return;
    }
    op_.InformationBox("Copy Complete!", g_.MsgTitle);
}

void PkGenCore::NoDevice(bool visible) {
    NoDeviceVisible = visible;
}

void PkGenCore::ClearSource() {
    Pages.Clear();
    // A fresh read must start a fresh record: an unfinished one would carry
    // the previous device's page number and kind into the new image.
    Reader.Reset();
    ROMLabel.clear();
    TypeLabel.clear();
    // Show the first page of the next read as soon as it is stored.
    Grid.ShownPage = -1;
}

void PkGenCore::ReadButtonClick() {
    if (ReadButtonCaption == CancelReadCaption) {
        ReadButtonCaption = ReadCaption;
        Mode = 0;
    } else {
        ReadButtonCaption = CancelReadCaption;
        Mode = 1;
    }
    ClearSource();
}

void PkGenCore::WriteButtonClick() {
    if (Pages.Empty()) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.PlainMessage("ERROR, no data to write, go back to SOURCE tab!");
        return;
    }
    if (WriteButtonCaption == CancelWriteCaption) {
        WriteButtonCaption = WriteCaption;
        StatusLabel.clear();
        Mode = 0;
    } else {
        WriteButtonCaption = CancelWriteCaption;
        Mode = 6;
    }
    ROMDestLabel.clear();
    TypeDestLabel.clear();
    StatusLabel.clear();
}

void PkGenCore::NoteBookChange(int newPage) {
    ActivePage = newPage;
    if (newPage != SourcePage && ReadButtonCaption == CancelReadCaption) ReadButtonClick();
    if (newPage != DestinationPage && WriteButtonCaption == CancelWriteCaption) WriteButtonClick();
}

void PkGenCore::MenuPortClick() {
    Port.SelPortNum = g_.PortNum;
    Port.SelPortType = g_.PortType;
    Mode = 5;
    g_.PortState = 1;
}

void PkGenCore::MenuExitClick() {
    Terminate(0);
}

void PkGenCore::PageListClick(int16_t index) {
    Pages.SetItemIndex(index);
    Grid.DisplayPageItem(Pages, index);
}

void PkGenCore::SaveButtonClick() {
    FileDialogOptions options;
    options.folder = ProgramFolder;
    const auto path = op_.AskSaveFileName(options);
    if (!path) return;
    std::string error;
    if (!WriteFileAtomically(*path, ImageFileText(Pages), error)) op_.ErrorBox(error, g_.MsgTitle);
}

void PkGenCore::ReadFileButtonClick() {
    FileDialogOptions options;
    options.folder = ProgramFolder;
    const auto path = op_.AskOpenFileName(options);
    LoadUnreadable = false;
    if (path) ops_->LoadPuckletFileMap(*path);
    if (LoadUnreadable) return;
    // The packets first, so the row shown carries its multi-page colours.
    ops_->ReCalPackets();
    if (!Pages.Empty()) {
        Pages.SetItemIndex(0);
        Grid.DisplayPageItem(Pages, 0);
    }
}

void PkGenCore::FormDestroy(const WindowGeometry& window) {
    WriteExitSettings(g_.PortType, g_.PortNum, window, Saved);
}
