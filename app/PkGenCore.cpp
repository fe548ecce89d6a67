#include "app/PkGenCore.h"

#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "bus/Platform.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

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
    // An unattended run succeeds by its copy alone: whatever else ends it
    // (E&xit, the window closed) says that nothing was written.
    if (AutoWrite && status == 0 && !autoCopied_) status = 1;
    if (!terminated_) {
        Port.EndOpenSession();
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

    VerifyAfterWriting = ReadUserSetting("VerifyAfterWriting", 1) != 0;
    FileFolder = ReadUserText("FileFolder", "");
    CarefulSourceRead = ReadUserSetting("CarefulSourceRead", 1) != 0;
    ExpectedImage = ReadUserText("ExpectedImage", "");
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
    if (!std::filesystem::is_regular_file(Utf8Path(path), ec)) {
        op_.PlainMessage("ERROR, file (" + path + ") provided on the command line does not exist!");
        Terminate(1);
        return;
    }
    if (!LoadFile(path)) {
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
            // Leaving the port dialog writes nothing: no success.
            Port.LeaveStatus = 1;
            // Unattended, a wrong image would be copied with nobody to see
            // it: the run ends before the port is even opened.
            if (RefuseUnexpectedImage()) Terminate(1);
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
    // No step while the operator is asked whether to quit: the answer is
    // about the device as it is now.
    if (Terminated() || questionOpen_) return;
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
        case 10:
            StepVerify();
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
    Mode = ModeAfterPort;
    ModeAfterPort = 0;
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

namespace {
constexpr const char* kSourceOnBus = "Source Pucklet on the bus: connect a blank destination";
constexpr const char* kRefusedOnBus = "Refused Pucklet on the bus: connect another destination";
bool PassedOverText(const std::string& text) {
    return text == kSourceOnBus || text == kRefusedOnBus || text == PkGenCore::kCopiedOnBus;
}
}  // namespace

void PkGenCore::Refuse(const std::string& text, bool warning) {
    refused_.insert(RomText(Rom));
    if (!warning) {
        TypeMessage(text);
        return;
    }
    Mode = 0;
    op_.MessageBeep(BeepKind::Exclamation);
    op_.WarningBox(text, g_.MsgTitle);
    Mode = 6;
}

bool PkGenCore::Acceptable(FindOutcome found, bool writing) {
    if (found == FindOutcome::EndOfSearch) {
        EndOfPass(writing);
        return false;
    }
    if (found != FindOutcome::Found) return false;
    const std::string rom = RomText(Rom);
    seenThisPass_.insert(rom);
    if (writing && PassesOverSource(rom)) {
        sourceSeen_ = true;
        return false;
    }
    if (writing && !verifyOnly_ && copied_.count(rom)) {
        copiedSeen_ = true;
        return false;
    }
    if (refused_.count(rom)) return false;
    otherSeen_ = true;
    if (PassedOverText(StatusLabel)) StatusLabel.clear();
    return true;
}

bool PkGenCore::PassesOverSource(const std::string& rom) const {
    return !verifyOnly_ && !SourceRom.empty() && rom == SourceRom && TrimControls(Setup.RequiredSN).empty();
}

void PkGenCore::EndOfPass(bool writing) {
    // A refused device that a whole pass did not meet has left the bus; put
    // back, it is checked afresh.
    for (auto it = refused_.begin(); it != refused_.end();)
        it = seenThisPass_.count(*it) ? std::next(it) : refused_.erase(it);
    // Only a whole pass can tell that a copied device has gone: one begun
    // before a click would not have met it again.
    if (wholePass_)
        for (auto it = copied_.begin(); it != copied_.end();)
            it = seenThisPass_.count(*it) ? std::next(it) : copied_.erase(it);
    wholePass_ = true;
    if (writing) {
        const bool onlyRefused = !sourceSeen_ && !copiedSeen_ && !otherSeen_ && !seenThisPass_.empty();
        if (copiedSeen_ && !otherSeen_)
            StatusLabel = kCopiedOnBus;
        else if (sourceSeen_ && !otherSeen_)
            StatusLabel = kSourceOnBus;
        else if (onlyRefused)
            StatusLabel = kRefusedOnBus;
        else if (PassedOverText(StatusLabel))
            StatusLabel.clear();
    }
    NewPass();
}

void PkGenCore::NewPass() {
    seenThisPass_.clear();
    sourceSeen_ = otherSeen_ = copiedSeen_ = false;
}

void PkGenCore::ForgetSearch() {
    refused_.clear();
    wholePass_ = false;
    NewPass();
}

void PkGenCore::StepFindSource() {
    if (!Acceptable(ops_->FindPart(""), false)) return;
    const InfoType& type = Catalog.Lookup(Rom[0]);
    if (type.MemType == 0 || type.MemType == 5) {
        Refuse("ERROR, Pucklet type does not have memory or is unknown, choose another!", false);
        return;
    }
    PageCount = type.Pages;
    MemType = type.MemType;
    ReadPageCount = type.Pages;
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
        SourceRom = RomText(Rom);
        NewImage("read from ROM " + SourceRom);
        Mode = 0;
        ResetFailures();
        op_.MessageBeep(BeepKind::Default);
    } else if (r == 2) {
        ResetFailures();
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
    // With nothing to write (the list was emptied after writing began, as a
    // read started on the way to the port menu does) every device would be
    // passed over in silence.
    if (Pages.Empty()) {
        Mode = 0;
        WriteButtonCaption = WriteCaption;
        StatusLabel.clear();
        op_.MessageBeep(BeepKind::Exclamation);
        op_.PlainMessage("ERROR, no data to write, go back to SOURCE tab!");
        return;
    }
    const FindOutcome found = ops_->FindPart(Setup.RequiredSN);
    if (found == FindOutcome::WrongLength) {
        // Nothing can be written until the number is mended: the button is
        // given back, so the tab is not left waiting on nothing.
        Mode = 0;
        WriteButtonCaption = WriteCaption;
        StatusLabel.clear();
        return;
    }
    if (!Acceptable(found, true)) return;
    const InfoType& type = Catalog.Lookup(Rom[0]);
    // An image with an application register can only go to a device that has
    // one: any other destination would take the register's bytes into its
    // memory pages (an EPROM at page 0's address), corrupting the copy.
    const bool registerMisfit = type.MemType != 3 && ImageNeedsRegister();
    if (type.MemType < 1 || type.MemType > 4 || registerMisfit) {
        RecordDevice("refused", "type");
        Refuse("ERROR, Pucklet destination device not supported!", false);
        return;
    }
    PageCount = type.Pages;
    MemType = type.MemType;
    if (Pages.Last().PageNum >= PageCount) {
        RecordDevice("refused", "size");
        Refuse("ERROR, destination device does not have the necessary pages!", false);
        return;
    }
    TypeDestLabel = "Pucklet Type: " + type.Name;
    ROMDestLabel = "ROM: " + RomText(Rom);
    WriteIndex = 0;
    LastDifference.reset();
    blankCheck_.Stop();
    if (WriteBlankOnly && !verifyOnly_ && MemType != 2) blankCheck_.Start(Pages);
    if (verifyOnly_) {
        FinishWriting();
    } else if (MemType == 2) {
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
        ResetFailures();
        row.Written = 0;
        ++WriteIndex;
        if (WriteIndex >= Pages.Count()) {
            Mode = 8;
            WriteIndex = 0;
        }
    } else if (r == -4 || r == -3) {
        RecordDevice("refused", r == -4 ? "redirected" : "not blank");
        Refuse(r == -4 ? "ERROR, destination device's required pages are redirected!"
                       : "ERROR, destination device's required pages are not empty!",
               true);
    } else {
        FailureRule(r, "Could not read the device!");
    }
    NoDevice(r == -1);
}

void PkGenCore::StepProgram() {
    const int16_t r = ops_->ProgramPage(WriteIndex);
    if (r == 1) {
        ResetFailures();
        ++WriteIndex;
        if (WriteIndex >= Pages.Count()) FinishWriting();
    } else {
        FailureRule(r, "Could not program the ERPOM device, do you have the correct hardware?");
    }
    NoDevice(r == -1);
}

void PkGenCore::StepWrite() {
    if (StepBlankOnly()) return;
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
        ResetFailures();
        row.Written = 32;
        ++WriteIndex;
        if (WriteIndex >= Pages.Count()) FinishWriting();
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
    // A destination that failed stays failed while it stays on the bus: it
    // is not taken up again, with a box each round.
    if (mode != 2) {
        refused_.insert(RomText(Rom));
        RecordDevice("failed", message);
    }
    op_.MessageBeep(BeepKind::Exclamation);
    op_.WarningBox(message, g_.MsgTitle);
    if (mode == 8 || mode == 9 || mode == 10) Mode = 6;
    if (mode != 2) CopyFailed();
}

// Unattended, nobody is there to connect another device: a copy that failed
// ends the run, with a status that says so, once its message is closed.
void PkGenCore::CopyFailed() {
    if (AutoWrite && !verifyOnly_) Terminate(1);
}

// The count is of failures in a row: a success of the counted operation
// ends the run, or every eleventh transient fault of the same kind in a long
// session would stop a later, healthy copy.
void PkGenCore::ResetFailures() {
    ErrorCount = 0;
    LastError = 0;
}

void PkGenCore::FinishWriting() {
    if (!VerifyAfterWriting && !verifyOnly_) {
        EndOfWriting();
        return;
    }
    // Raw reads may be flipped by the bus; the other types' reads are checked.
    std::vector<VerifyCheck> plan = VerifyPlan(Pages, MemType);
    VerifyTotal = static_cast<int16_t>(plan.size());
    readBack_.Start(std::move(plan), MemType == 1 || MemType == 3);
    VerifyIndex = 0;
    Mode = 10;
}

// A copy is complete only when the destination reads back as written: the
// write-time checks cannot see a memory that does not keep what it took.
void PkGenCore::StepVerify() {
    if (readBack_.Done()) {
        EndOfWriting();
        return;
    }
    const VerifyCheck& check = readBack_.Current();
    StatusLabel = check.Kind == KindAppRegister ? std::string("Verifying Application Register")
                                                : "Verifying page " + std::to_string(check.Page);
    const ReadBackOutcome outcome = readBack_.Step(Pages, [this](PageInfo& p) { return ops_->ReadBack(p); });
    VerifyIndex = readBack_.Index();
    const int16_t r = readBack_.Code();
    if (outcome == ReadBackOutcome::Verified) {
        ResetFailures();
        EndOfWriting();
    } else if (outcome == ReadBackOutcome::Going) {
        ResetFailures();
    } else if (outcome == ReadBackOutcome::Differs) {
        ResetFailures();
        LastDifference = readBack_.Difference();
        const VerifyDifference& d = *LastDifference;
        RecordDevice("verify-failed",
                     (d.Register ? std::string("register") : "page " + std::to_string(d.Page)) + " byte " +
                         std::to_string(d.Byte),
                     DifferenceMessage(d));
        Refuse(DifferenceMessage(*LastDifference), true);
        CopyFailed();
    } else {
        FailureRule(r, "Could not read the device!");
    }
    NoDevice(r == -1);
}

void PkGenCore::EndOfWriting() {
    RecordDevice(verifyOnly_ ? "matches" : VerifyAfterWriting ? "verified" : "written", "");
    if (!verifyOnly_) {
        ++CopiesDone;
        copied_.insert(RomText(Rom));
    }
    op_.MessageBeep(BeepKind::Default);
    WriteButtonCaption = WriteCaption;
    StatusLabel.clear();
    Mode = 0;
    if (verifyOnly_) {
        op_.InformationBox("Pucklet matches the image.", g_.MsgTitle);
        return;
    }
    if (AutoWrite) {
        autoCopied_ = true;
        Terminate(0);
        return;
    }
    op_.InformationBox("Copy Complete!", g_.MsgTitle);
}

void PkGenCore::NoDevice(bool visible) {
    NoDeviceVisible = visible;
}

void PkGenCore::ClearSource() {
    CopiesDone = 0;
    Pages.Clear();
    SourceRom.clear();
    ImageName.clear();
    imagePath_.clear();
    copied_.clear();
    // A fresh read must start a fresh record: an unfinished one would carry
    // the previous device's page number and kind into the new image.
    Reader.Reset();
    ROMLabel.clear();
    TypeLabel.clear();
    // Show the first page of the next read as soon as it is stored.
    Grid.ShownPage = -1;
}

// No device operation may start on a port that has not passed: a button
// pressed while the port is verified takes effect once it has.
void PkGenCore::SetMode(int16_t mode) {
    if (Mode == 5)
        ModeAfterPort = mode;
    else
        Mode = mode;
}

void PkGenCore::ReadButtonClick() {
    if (ReadButtonCaption == CancelReadCaption) {
        ReadButtonCaption = ReadCaption;
        SetMode(0);
    } else {
        ReadButtonCaption = CancelReadCaption;
        SetMode(1);
    }
    ResetFailures();
    ForgetSearch();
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
        WriteButtonCaption = WriteCaption;
        StatusLabel.clear();
        SetMode(0);
    } else {
        if (RefuseUnexpectedImage()) return;
        WriteButtonCaption = CancelWriteCaption;
        SetMode(6);
    }
    ResetFailures();
    ForgetSearch();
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
    Mode = 5;
    ModeAfterPort = 0;
    g_.PortState = 1;
}

void PkGenCore::MenuExitClick() {
    if (!AutoWrite && !ConfirmQuit()) return;
    Terminate(0);
}

// A device half read or half written is left so without a trace: ask first.
// Unattended runs end as they always have.
bool PkGenCore::ConfirmQuit() {
    const char* what = nullptr;
    if (Mode == 2)
        what = "The source Pucklet is still being read: quitting now throws away the pages read so far.";
    else if (Mode == 7 || Mode == 8 || Mode == 9)
        what = "A destination Pucklet is being written: quitting now leaves it half written.";
    else if (Mode == 10)
        what =
            "A destination Pucklet is written but not yet read back: quitting now leaves the copy unchecked.";
    if (!what) return true;
    questionOpen_ = true;
    op_.MessageBeep(BeepKind::Exclamation);
    const bool quit = op_.QuestionBox(std::string(what) + "\n\nQuit anyway?", g_.MsgTitle);
    questionOpen_ = false;
    return quit;
}

void PkGenCore::PageListClick(int16_t index) {
    Pages.SetItemIndex(index);
    Grid.DisplayPageItem(Pages, index);
}

bool PkGenCore::SaveEnabled() const {
    const int16_t mode = Mode == 5 ? ModeAfterPort : Mode;
    return mode != 2 && mode != 7 && mode != 8 && mode != 9 && mode != 10;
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
    if (path && !LoadFile(*path)) return;
    // The packets first, so the row shown carries its multi-page colours.
    ops_->ReCalPackets();
    if (!Pages.Empty()) {
        Pages.SetItemIndex(0);
        Grid.DisplayPageItem(Pages, 0);
    }
}

bool PkGenCore::LoadFile(const std::string& path) {
    LoadUnreadable = false;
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

void PkGenCore::FormDestroy(const WindowGeometry& window) {
    // One write for all: the exit waits for the disk once, not once a value.
    std::vector<UserSetting> more = {{"VerifyAfterWriting", VerifyAfterWriting ? 1 : 0},
                                     {"CarefulSourceRead", CarefulSourceRead ? 1 : 0},
                                     UserSetting::Text("ExpectedImage", ExpectedImage)};
    if (!FileFolder.empty()) more.push_back(UserSetting::Text("FileFolder", FileFolder));
    more.insert(more.end(), keptAtExit_.begin(), keptAtExit_.end());
    WriteExitSettings(g_.PortType, g_.PortNum, window, Saved, more);
}

void PkGenCore::KeepAtExit(const UserSetting& setting) {
    for (auto& kept : keptAtExit_)
        if (kept.name == setting.name) {
            kept = setting;
            return;
        }
    keptAtExit_.push_back(setting);
}

namespace {
std::string Copies(int n) {
    return std::to_string(n) + (n == 1 ? " copy" : " copies");
}
}  // namespace

// Guidance fills the label only where the cycle leaves it empty, so every
// message of the cycle reads as it always has.
std::string PkGenCore::ShownStatusLabel() const {
    if (!StatusLabel.empty() || Terminated()) return StatusLabel;
    const int16_t mode = Mode == 5 ? ModeAfterPort : Mode;
    if (mode == 6) {
        if (verifyOnly_) return "Connect the Pucklet to compare with the image";
        return "Connect a blank destination Pucklet (" + Copies(CopiesDone) + " done)";
    }
    if (mode == 0 && CopiesDone > 0 && WriteButtonCaption == WriteCaption)
        return Copies(CopiesDone) + " done: press Write Destination Pucklet again";
    return StatusLabel;
}

std::string PkGenCore::SourceStatusLabel() const {
    if (Terminated()) return "";
    const int16_t mode = Mode == 5 ? ModeAfterPort : Mode;
    if (mode == 1) return "Connect the source Pucklet";
    if (mode == 2) return "Reading the source Pucklet";
    if (mode == 0 && ReadButtonCaption != CancelReadCaption && !Pages.Empty())
        return "Image ready: copy it on the Destination tab";
    return "";
}
