// Start-up and end of the main window's core: the settings read at start,
// the command line, the exit and its status, the settings written at exit.
#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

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
    Mode = CycleMode::VerifyPort;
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

void PkGenCore::MenuExitClick() {
    if (!AutoWrite && !ConfirmQuit()) return;
    RecordLeft("the program was quit during the copy");
    Terminate(0);
}

// A device half read or half written is left so without a trace: ask first.
// Unattended runs end as they always have.
bool PkGenCore::ConfirmQuit() {
    const char* what = nullptr;
    if (Mode == CycleMode::ReadSource)
        what = "The source Pucklet is still being read: quitting now throws away the pages read so far.";
    else if (Mode == CycleMode::WritePages || Mode == CycleMode::ProgramEprom ||
             Mode == CycleMode::CheckBlank)
        what = "A destination Pucklet is being written: quitting now leaves it half written.";
    else if (Mode == CycleMode::ReadBack)
        what =
            "A destination Pucklet is written but not yet read back: quitting now leaves the copy unchecked.";
    if (!what) return true;
    questionOpen_ = true;
    op_.MessageBeep(BeepKind::Exclamation);
    const bool quit = op_.QuestionBox(std::string(what) + "\n\nQuit anyway?", g_.MsgTitle);
    questionOpen_ = false;
    return quit;
}

void PkGenCore::FormDestroy(const WindowGeometry& window) {
    // One write for all: the exit waits for the disk once, not once a value.
    const bool verify = job_ ? ownVerify_ : VerifyAfterWriting;
    std::vector<UserSetting> more = {{"VerifyAfterWriting", verify ? 1 : 0},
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
