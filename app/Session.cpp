// What the operator sees of a session beyond the system's own labels: the
// record of every destination touched, the progress of the running
// operation, the image in hand by name, the optional copy log and the
// blank-only check.
#include <algorithm>
#include <filesystem>

#include "DupliconVersion.h"
#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Discovery.h"
#include "bus/Platform.h"
#include "record/Record.h"

namespace {

std::string Trimmed(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

std::string PkGenCore::WindowTitle() const {
    if (ImageName.empty()) return Caption;
    // The image after the program's name, the stand-in's warning last, as
    // the title had it.
    const std::string program = "Duplicon";
    if (Caption.compare(0, program.size(), program) != 0) return Caption + " - " + ImageName;
    return program + " - " + ImageName + Caption.substr(program.size());
}

std::string PkGenCore::ImageLabel() const {
    if (ImageName.empty() || ReadButtonCaption == CancelReadCaption) return "";
    return "Image: " + ImageName;
}

void PkGenCore::NewImage(const std::string& name) {
    ImageName = name;
    // The job's image is no longer the one in hand.
    LeaveJob();
    // Devices copied from another image may take this one.
    copied_.clear();
}

void PkGenCore::ReadSessionSettings() {
    WriteBlankOnly = ReadUserSetting("WriteBlankDevicesOnly", 0) != 0;
    Devices.SetFile(ReadUserText("CopyLogFile", ""));
    lastLogFile_ = Devices.File();
    // The log kept from the last session is chosen again: checked as a
    // choice is, and shown as stopped rather than as logging when it cannot
    // be written (its folder gone, a stick no longer plugged).
    if (!Devices.File().empty())
        if (const std::string error = DeviceLog::CheckFile(Devices.File()); !error.empty())
            Devices.FileFailed(error);
}

void PkGenCore::MenuLogClick() {
    // A log that failed is chosen anew, not given up: it is no longer kept.
    if (Devices.Logging()) {
        Devices.SetFile("");
        KeepAtExit(UserSetting::Text("CopyLogFile", ""));
        return;
    }
    FileDialogOptions options;
    options.filter = "Copy log (CSV)|*.csv";
    options.defaultExt = "csv";
    options.fileName = "duplicon-log.csv";
    // Where the last log was, else where the last file was.
    const std::string last = Devices.File().empty() ? lastLogFile_ : Devices.File();
    if (!last.empty()) options.fileName = PathText(Utf8Path(last).filename());
    options.folder = DialogFolder(last.empty() ? FileFolder : FolderOf(last), ProgramFolder, DocumentsFolder);
    // Lines are added to a log that exists: choosing it replaces nothing.
    options.appends = true;
    const auto path = op_.AskSaveFileName(options);
    if (!path) return;
    // Found out now, not at the next copy, with the log still shown as on.
    if (const std::string error = DeviceLog::CheckFile(*path); !error.empty()) {
        op_.ErrorBox(error + "\n\nNothing is logged: choose another file.", g_.MsgTitle);
        return;
    }
    lastLogFile_ = *path;
    FileFolder = FolderOf(*path);
    Devices.SetFile(*path);
    KeepAtExit(UserSetting::Text("CopyLogFile", *path));
}

bool PkGenCore::OpenProductionRecord() {
    recordWanted_ = true;
    std::string place = ReadUserText("RecordFile", "");
    if (place.empty()) place = DefaultRecordPlace();
    std::string error;
    record_ = OpenRecord(place, error);
    ReadSessionRows();
    if (!record_)
        op_.ErrorBox(error + "\n\nNo destination is written until the record can be written.", g_.MsgTitle);
    return record_ != nullptr;
}

void PkGenCore::RecordGangDevice(const RunContext& run, const DeviceRecord& record) {
    if (record_) {
        const auto row = gangRows_.find(record.rom);
        bool kept = false;
        if (row != gangRows_.end()) {
            kept = record_->Finish(row->second, record);
            gangRows_.erase(row);
        } else {
            kept = record_->Add(run, record);
        }
        ReadSessionRows();
        if (!kept)
            op_.ErrorBox(record_->Error() + "\n\n" + record.rom + " is not in the record.", g_.MsgTitle);
    }
    AddRecord(run, record);
}

std::optional<std::pair<std::string, std::string>> PkGenCore::GangGuard(const std::string& rom) {
    if (!record_) return std::nullopt;
    auto why = BenchGuard(*record_, rom, Fingerprint(), TrimControls(Setup.RequiredSN));
    if (!why) return std::nullopt;
    if (why->reason == "master") why->message += "; name it as the required ROM number to write it";
    return std::pair{why->reason, why->message};
}

bool PkGenCore::BeginGangRow(const std::string& port, const std::string& rom) {
    if (!record_) return !recordWanted_;
    RunContext run = RecordContext();
    run.port = port;
    DeviceRecord d;
    d.rom = rom;
    d.pagesTotal = Pages.Count();
    const std::string uid = record_->Failed() ? "" : record_->Begin(run, d);
    ReadSessionRows();
    if (uid.empty()) {
        op_.ErrorBox(record_->Error() + "\n\nNothing was written to " + rom + ".", g_.MsgTitle);
        return false;
    }
    gangRows_[rom] = uid;
    return true;
}

bool PkGenCore::RecordRefuses() {
    if (!recordWanted_ || (record_ && !record_->Failed())) return false;
    op_.MessageBeep(BeepKind::Exclamation);
    op_.ErrorBox((record_ ? record_->Error() : std::string("The production record could not be opened.")) +
                     "\n\nNo destination is written until the record can be written.",
                 g_.MsgTitle);
    return true;
}

bool PkGenCore::BeginRecordRow() {
    if (!record_) return !recordWanted_;
    DeviceRecord d;
    d.rom = RomText(Rom);
    d.type = Trimmed(Catalog.Lookup(Rom[0]).Name);
    d.pagesTotal = Pages.Count();
    RunContext run = RecordContext();
    run.port = std::to_string(g_.PortType) + ":" + std::to_string(g_.PortNum);
    if (job_) return ClaimRecordRow(run, d);
    recordRow_ = record_->Begin(run, d);
    ReadSessionRows();
    if (!recordRow_.empty()) return true;
    op_.ErrorBox(record_->Error() + "\n\nNothing was written to " + d.rom + ".", g_.MsgTitle);
    return false;
}

void PkGenCore::RecordLeft(const std::string& reason) {
    if (recordRow_.empty()) return;
    RecordDevice(Result::Interrupted, reason);
}

bool PkGenCore::RecordDevice(Result result, const std::string& reason, const std::string& message) {
    DeviceRecord r;
    r.rom = RomText(Rom);
    r.type = Trimmed(Catalog.Lookup(Rom[0]).Name);
    r.pagesTotal = Pages.Count();
    const bool written = IsCopy(result) || result == Result::VerifyFailed;
    // An EPROM's blank check counts pages looked at, none written yet.
    const bool nothingYet = verifyOnly_ || result == Result::Refused || Mode == CycleMode::CheckBlank ||
                            (Mode == CycleMode::WritePages && blankCheck_.Running());
    r.pagesWritten = nothingYet ? 0 : written || Mode == CycleMode::ReadBack ? Pages.Count() : WriteIndex;
    r.result = result;
    if (result == Result::Verified || result == Result::Matches)
        r.verification = "passed";
    else if (result == Result::VerifyFailed)
        r.verification = "failed";
    else if (result == Result::Written)
        r.verification = "skipped";
    else if (result == Result::Interrupted && Mode == CycleMode::ReadBack)
        r.verification = "interrupted";
    else
        r.verification = "not-run";
    if (Mode == CycleMode::ReadBack || result == Result::Verified || result == Result::Matches ||
        result == Result::VerifyFailed) {
        r.pagesChecked = VerifyIndex;
        r.checksTotal = VerifyTotal;
    }
    r.reason = reason;
    r.message = message;
    // The window's log says where and by whom as duplicon-cli's does: the
    // port in use and this computer; no operator is named.
    RunContext run = RecordContext();
    if (verifyOnly_) run.command = "verify";
    run.port = std::to_string(g_.PortType) + ":" + std::to_string(g_.PortNum);
    bool kept = true;
    if (record_) {
        // Before the list, the log and any box: nothing is said of a device
        // that the record does not hold.
        kept = recordRow_.empty() ? record_->Add(run, r) : record_->Finish(recordRow_, r);
        ReadSessionRows();
        ReadJobCounts();
        if (!kept)
            op_.ErrorBox(record_->Error() + "\n\n" + r.rom +
                             " is not in the record. No further destination is "
                             "written until the record can be written.",
                         g_.MsgTitle);
    }
    recordRow_.clear();
    AddRecord(run, r);
    return kept;
}

void PkGenCore::ReadSessionRows() {
    ++sessionVersion_;
    sessionRows_.clear();
    if (!record_) return;
    RecordFilter own;
    own.ownRows = true;
    std::vector<RecordRow> rows = record_->List(own);
    sessionRows_.reserve(rows.size());
    // Newest first from the record; the list has the latest last. The
    // sources read are the Source tab's, not destinations.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (row->run.command != "read")
            sessionRows_.push_back(
                DeviceLogEntry{std::move(row->time), std::move(row->device), row->Finished()});
}

const std::vector<DeviceLogEntry>& PkGenCore::SessionDevices() const {
    return record_ ? sessionRows_ : Devices.Entries();
}

RunContext PkGenCore::RecordContext() {
    RunContext run;
    run.command = "write";
    run.image = imagePath_.empty() ? ImageName : imagePath_;
    run.sourceRom = SourceRom;
    run.fingerprint = Fingerprint();
    run.version = DUPLICON_VERSION;
    run.station = HostName();
    return run;
}

void PkGenCore::AddRecord(const RunContext& run, const DeviceRecord& record) {
    const std::string error = Devices.Add(run, record);
    if (error.empty()) return;
    if (AutoWrite)
        op_.UnattendedMessage(error);
    else
        op_.ErrorBox(error +
                         "\n\nLogging has stopped. The devices of this session are still listed on the "
                         "Destination tab; Options > Copy Log File... logs to a file again.",
                     g_.MsgTitle);
}

bool PkGenCore::StepBlankOnly() {
    if (!blankCheck_.Running()) return false;
    const BlankOutcome outcome = blankCheck_.Step([this](PageInfo& p) { return ops_->ReadBack(p); });
    const int16_t r = blankCheck_.Code();
    if (outcome == BlankOutcome::NotBlank) {
        const std::string page = std::to_string(blankCheck_.Page());
        RecordDevice(Result::Refused, "not blank", "page " + page + " holds data");
        Refuse("This Pucklet is not blank (page " + page +
                   " holds data), and Options > Write Blank Devices Only is checked: nothing was written. "
                   "Connect a blank destination.",
               true, true);
    } else if (outcome == BlankOutcome::ReadFailed) {
        FailureRule(r, "Could not read the device!");
        if (Mode != CycleMode::WritePages) blankCheck_.Stop();
    }
    NoDevice(r == -1);
    return true;
}

namespace {

// "5 of 16 pages written": a bar's value, its end, and what it counts.
PkGenCore::ProgressState Counted(int value, int maximum, const char* what) {
    PkGenCore::ProgressState p;
    p.value = value;
    p.maximum = maximum;
    p.text = std::to_string(value) + " of " + std::to_string(maximum) + " " + what;
    return p;
}

}  // namespace

PkGenCore::ProgressState PkGenCore::Progress() const {
    ProgressState p;
    if (Terminated()) return p;
    const int rows = Pages.Count();
    switch (Mode) {
        case CycleMode::ReadSource: {
            // The rows a read of this type and range ends with.
            const int last = ReadPageCount - 1;
            const int start =
                Setup.CopyAll || Setup.StartSpin() < 0 || Setup.StartSpin() > last ? 0 : Setup.StartSpin();
            const int end = Setup.CopyAll ? last : std::clamp(Setup.EndSpin(), start, std::max(start, last));
            const int maximum = end - start + 1 + (MemType == 3 ? 1 : 0);
            p = Counted(std::min(rows, maximum), maximum, "pages read");
            break;
        }
        case CycleMode::WritePages:
            if (blankCheck_.Running()) {
                p = Counted(blankCheck_.Index(), blankCheck_.Total(), "pages found blank");
            } else {
                p = Counted(WriteIndex, rows, "pages written");
            }
            break;
        case CycleMode::CheckBlank:
            p = Counted(WriteIndex, rows, "pages found blank");
            break;
        case CycleMode::ProgramEprom:
            p = Counted(WriteIndex, rows, "pages programmed");
            break;
        case CycleMode::ReadBack:
            p = Counted(VerifyIndex, VerifyTotal, "pages read back");
            break;
        default:
            return p;
    }
    p.shown = true;
    p.pulled = NoDeviceVisible;
    if (p.pulled) p.text = "NO DEVICE: put the Pucklet back on the bus to go on (" + p.text + ")";
    return p;
}
