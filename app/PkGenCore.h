// The main window without its widgets: every field the window's rules read
// and write, the operation cycle driven by the 20 ms timer, and the handlers
// of its buttons, tabs and menus. The Qt window forwards events here and
// renders what these fields say; the command-line front end and the tests
// drive the same object headless.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/Catalog.h"
#include "app/CopyRange.h"
#include "app/CycleOps.h"
#include "app/DeviceLog.h"
#include "base/Operator.h"
#include "bus/GenGlob.h"
#include "bus/PortLock.h"
#include "bus/Portun.h"
#include "read/PageGrid.h"
#include "read/PageInfo.h"
#include "read/Reader.h"
#include "record/Record.h"
#include "store/Fingerprint.h"
#include "store/regun.h"
#include "write/BlankCheck.h"
#include "write/ReadBack.h"
#include "write/Verify.h"

// Captions that double as the running flags of reading and writing.
inline constexpr const char* ReadCaption = "Read Source &Pucklet";
inline constexpr const char* ReadCaptionAtStart = "&Read Source Pucklet";
inline constexpr const char* CancelReadCaption = "Cancel Read";
inline constexpr const char* WriteCaption = "Write Destination &Pucklet";
inline constexpr const char* CancelWriteCaption = "Cancel Write";

enum NoteBookPage : int { SetupPage = 0, SourcePage = 1, DestinationPage = 2 };

// The operation modes of the cycle. The numbers are the modes' own: the
// operators' documents and the cycle's messages name them so.
enum class CycleMode : int16_t {
    Idle = 0,
    FindSource = 1,  // waiting for a source device
    ReadSource = 2,  // reading it, a page a step
    Unused = 3,
    ReadGivenUp = 4,      // the read failed; the button still reads "Cancel Read"
    VerifyPort = 5,       // the port dialog and the port's verification
    FindDestination = 6,  // waiting for a destination device
    WritePages = 7,       // writing through the scratchpad, a row a step
    ProgramEprom = 8,     // programming EPROM pages, a row a step
    CheckBlank = 9,       // checking every EPROM page blank first
    ReadBack = 10,        // reading the copy back before it counts
};

// The mode's number, as messages and records give it.
constexpr int16_t ModeNumber(CycleMode mode) {
    return static_cast<int16_t>(mode);
}
// Tests print a mode by its number.
inline std::ostream& operator<<(std::ostream& out, CycleMode mode) {
    return out << ModeNumber(mode);
}

class ProductionRecord;

class PkGenCore {
public:
    PkGenCore(GenGlob& glob, Operator& op);
    ~PkGenCore();
    PkGenCore(const PkGenCore&) = delete;
    PkGenCore& operator=(const PkGenCore&) = delete;

    // The operations the cycle calls; by default the real ones on the bus.
    void SetOps(CycleOps* ops) { ops_ = ops; }
    CycleOps& Ops() { return *ops_; }

    // ---- fields of the cycle ----
    CycleMode Mode = CycleMode::Idle;
    int16_t ErrorCount = 0;
    int16_t LastError = 0;
    int16_t PageCount = 0;
    int16_t MemType = 0;
    int16_t WriteIndex = 0;
    bool AutoWrite = false;
    RomNumber Rom{};
    // Pages of the source being read: a file loaded meanwhile cannot change
    // how far the read goes.
    int16_t ReadPageCount = 0;
    // The mode a button or menu asked for while the port was being verified;
    // it takes effect once the port has passed.
    CycleMode ModeAfterPort = CycleMode::Idle;
    // Every destination is read back and compared before a copy is called
    // complete ("Verify After Writing", kept per user).
    bool VerifyAfterWriting = true;
    // Raw source pages are settled by votes that noise cannot fool rather
    // than by two agreeing reads ("Careful Source Read", kept per user).
    bool CarefulSourceRead = true;
    // The released image's fingerprint as the operator typed it, 16 or 64
    // hexadecimal digits, or empty for none ("Expected image", kept per
    // user). An image that differs is never written (app/ImageIdentity.cpp).
    std::string ExpectedImage;
    // The image in hand's fingerprint, 64 digits; empty without rows.
    const std::string& Fingerprint() { return fingerprint_.Of(Pages); }
    // What the Source tab says of it once a read or a load is done.
    std::string FingerprintLabel();
    // Nullopt when the image may be written; otherwise the refusal.
    std::optional<std::string> ExpectedImageRefusal();
    // Shows the refusal, if any, the way a misuse is shown; true when refused.
    bool RefuseUnexpectedImage();
    // The verification's position in its checks, and the first difference
    // it found in the last destination (none after a verified copy).
    int16_t VerifyIndex = 0;
    std::optional<VerifyDifference> LastDifference;
    // ROM text of the image's source device (from its read or its file);
    // empty when unknown. Passed over while writing.
    std::string SourceRom;

    TypeCatalog Catalog;      // Types, TypeCount
    PageReader Reader;        // ReadStep, ReadKind, NextRead, CurInfo
    PageList Pages;           // PageList: the rows of the Source tab
    PageGrid Grid;            // ByteLabels, IndexLabels, ShownPage
    CopyRangeSettings Setup;  // CopyAll, ProtectAll, the spins, RequiredSNLabel
    PortForm Port;            // the port dialog's state (TPortForm)
    SavedBounds Saved;        // SavedTop, SavedLeft, SavedWidth, SavedHeight

    // ---- what the window shows ----
    std::string Caption = "Duplicon";
    std::string ReadButtonCaption = ReadCaptionAtStart;
    std::string WriteButtonCaption = WriteCaption;
    std::string TypeLabel = "_", ROMLabel = "_";
    std::string TypeDestLabel = "_", ROMDestLabel = "_", StatusLabel = "_";
    std::string StatusBarText;
    bool NoDeviceVisible = false;
    int ActivePage = SetupPage;
    bool StartMinimized = false;
    bool IdleTimerEnabled = false;
    StartSettings Placement{};  // where the window goes at start

    // Copies completed of the image in hand: since it was read or loaded.
    int CopiesDone = 0;

    // What the status labels show: the cycle's own text where it has one,
    // otherwise what the operator should do next (connect a device, the
    // copies made so far). The Source tab's label has only guidance.
    std::string ShownStatusLabel() const;
    std::string SourceStatusLabel();

    // ---- the session's record, progress and image (app/Session.cpp) ----
    // Every destination touched in this session, with what became of it.
    DeviceLog Devices;
    // Checks of the read-back planned, for the progress bar.
    int16_t VerifyTotal = 0;
    // The image in hand: its file's name, or "read from ROM ..."; empty
    // without rows.
    std::string ImageName;
    // The window's title: the program, the image in hand, the stand-in.
    std::string WindowTitle() const;
    // What the Source tab says of the image beside the system's labels.
    std::string ImageLabel() const;
    // A destination that holds anything is refused before a byte is
    // written ("Write Blank Devices Only", kept per user, off by default).
    bool WriteBlankOnly = false;
    // The window's own settings, kept per user: the blank-only option and
    // the copy log. Not read by the command-line program, whose options are
    // its arguments.
    void ReadSessionSettings();
    // Options > Copy Log: a CSV log file is chosen, or the one chosen is
    // given up; kept per user.
    void MenuLogClick();
    // Where the running operation stands, for a progress bar.
    struct ProgressState {
        bool shown = false;
        int value = 0, maximum = 0;
        std::string text;     // "Writing page 3 of 16"
        bool pulled = false;  // the device left the bus in the middle of it
    };
    ProgressState Progress() const;
    // Said beside the system's status when a device copied in this session
    // is still on the bus.
    static constexpr const char* kCopiedOnBus =
        "Copied Pucklet still on the bus: take it off, connect the next blank";

    // The bus is the stand-in's: said permanently in the window title.
    void SetSimulated(bool simulated);
    bool Simulated() const { return simulated_; }

    // The application was told to end (E&xit, a start-up failure, the end
    // of unattended writing); no further step runs.
    bool Terminated() const;
    int ExitStatus() const;

    // ---- handlers ----
    // Start-up: settings, port state, catalog, command line (arguments
    // without the program name), then the timer is enabled.
    void FormCreate(const std::vector<std::string>& args, int screenWidth, int screenHeight);
    // One step of the operation cycle.
    void IdleTimerTimer();
    void ReadButtonClick();
    void WriteButtonClick();
    // Waits for a device like writing does, but only reads it back and
    // compares it with the image; ends with "Pucklet matches the image." or
    // the difference.
    void VerifyButtonClick();
    bool VerifyingOnly() const { return verifyOnly_; }
    void NoteBookChange(int newPage);
    void MenuPortClick();
    void MenuExitClick();
    void PageListClick(int16_t index);
    void SaveButtonClick();
    void ReadFileButtonClick();
    void NoDevice(bool visible);
    // Settings at exit (the window's destruction).
    void FormDestroy(const WindowGeometry& window);

    // Set by a load whose file could not be opened at all: the steps after
    // the load are skipped then.
    bool LoadUnreadable = false;
    // Set by a load of a file that was read but held no page and no
    // application register (an empty file, a CSV, a binary file).
    bool LoadHeldNoPage = false;

    // The image's own source, met while writing: passed over, since writing
    // its own image back would end in a "Copy Complete!" for no new device;
    // unless the operator asked for exactly that device by its ROM number,
    // as to restore a master from its saved file.
    bool PassesOverSource(const std::string& rom) const;

    // The program's own folder and the user's documents folder, which the
    // file dialogs open in at a first start (see app/DialogFolder.h); then
    // the folder last used, kept per user.
    std::string ProgramFolder;
    std::string DocumentsFolder;
    std::string FileFolder;

    // A setting of the window layer, stored per user with the others when
    // the program ends (settings are written at exit only).
    void KeepAtExit(const UserSetting& setting);

    // A load would mix a file's rows with those of a running read or write,
    // so the load button only acts while neither runs.
    bool FileButtonsEnabled() const {
        return ReadButtonCaption != CancelReadCaption && WriteButtonCaption != CancelWriteCaption;
    }
    // A save only needs rows that stand still: it is refused only while a
    // device is being read into them or written from them. After a failed
    // read (the button still reads "Cancel Read") the rows read so far can be
    // kept.
    bool SaveEnabled() const;

    // Releases the rows and resets the reader, as starting or cancelling a
    // read and loading a file do.
    void ClearSource();

    // An image loaded elsewhere (duplicon-cli reads and checks its file
    // once, before any driver is loaded) becomes the image in hand, as a
    // load of the file would make it: the rows are taken from `rows`.
    void TakeImage(PageList& rows, int16_t pageCount, const std::string& sourceRom);
    // Rows of a load replaced earlier ones: the reader starts afresh and the
    // source's labels no longer describe the rows.
    void RowsReplaced();

    // Asks the program to end with `status`.
    void Terminate(int status);

    // ---- several ports at once from the window (app/GangRun.cpp) ----
    // The gang copies the image in hand with one duplicon-cli worker per
    // port, while this cycle stands still. Nullopt when a gang may start
    // now; otherwise why not, for a message.
    std::optional<std::string> GangRefusal();
    // The options every worker gets from the window's settings: the pace,
    // no wait limit (the operator stops the gang), the image's fingerprint
    // (a worker refuses any other file), the read-back, blank-only, the
    // write-protect range and a required ROM number.
    std::vector<std::string> GangWorkerOptions();
    // The image in hand as the workers' file, with its master's ROM number
    // so every port passes the master over. False with `error`.
    bool WriteGangImage(const std::string& path, std::string& error);
    // The image, where and by whom, as every record of this window names
    // them; the port is the record's own.
    RunContext RecordContext();
    // A device a worker finished: into the session's list and the copy log.
    // With the production record open, also its row (the gang has written
    // nothing of it before the worker said how it ended).
    void RecordGangDevice(const RunContext& run, const DeviceRecord& record);

    // The station's production record, opened by the window only (the
    // command line records for itself): from then on every destination
    // gets its row, begun before its first page and finished before the
    // window says how it ended. A record that cannot be opened or written
    // is said at once, and no further destination is started. False when
    // it could not be opened.
    bool OpenProductionRecord();
    ProductionRecord* Record() const { return record_.get(); }
    // The Destination tab's list: this session's destinations as the record
    // holds them, oldest first, read again each time the window begins or
    // finishes a row (never at a step). Without a record, the session's own
    // list. The version moves whenever the list or the copy log's state may
    // have changed.
    const std::vector<DeviceLogEntry>& SessionDevices() const;
    uint64_t SessionVersion() const { return Devices.Version() + sessionVersion_; }
    // For the window's gang: why a device a worker claims must be passed
    // over (the refusal's reason and message), from the record.
    std::optional<std::pair<std::string, std::string>> GangGuard(const std::string& rom);
    // The row of a device granted to the worker of `port`, begun before the
    // worker hears "go"; false, said, when the record cannot take it.
    bool BeginGangRow(const std::string& port, const std::string& rom);

    // A job of the line's, joined: its image in hand, its settings in
    // force, and every destination claimed from it before its first page.
    // "" when joined, else why not (nothing changed then). Another image,
    // loaded or read, leaves the job.
    std::string JoinJob(const std::string& name);
    void LeaveJob();
    const std::optional<Job>& JoinedJob() const { return job_; }
    // "Job NAME: 12 of 500 made on the line, 3 here"; "" without a job.
    // Asked of the record at the join and after each destination, never at
    // a step.
    const std::string& JobLabel() const { return jobLabel_; }
    // Non-empty while the line's record cannot be reached.
    std::string RecordAway() const;

    // The hold on the port, for a program that keeps its port from other
    // Duplicons (the window; see bus/PortLock.h). Null: no hold is taken
    // here (duplicon-cli takes its own). When set, a port is taken before
    // its verification begins; one another program holds is refused with a
    // message, and the port dialog opens for another.
    PortLock* PortHold = nullptr;
    // Lets the port go while a gang of our own works on it: true when the
    // port in use is among `gangPorts` (TYPE:NUM) and was let go.
    bool LetPortGo(const std::vector<std::string>& gangPorts);
    // Takes the port in use again after such a gang; false, with the message
    // and the port dialog, when another program took it meanwhile.
    bool RetakePort();

private:
    // Before the verification opens its session: false when another
    // program holds the chosen port (said, and the dialog asked for).
    bool HoldChosenPort();
    void StepPort();
    void StepFindSource();
    void StepRead();
    void StepFindDestination();
    void StepBlankCheck();
    void StepProgram();
    void StepWrite();
    void StepVerify();
    // After the last row: the read-back, or at once the end.
    void FinishWriting();
    void TypeMessage(const std::string& text);
    // A message of this program's own, beyond the system's: a box with the
    // exclamation beep (a warning box or a plain message), or, in an
    // unattended run, standard error, so that nothing waits for a click.
    void OwnMessage(const std::string& text, bool warning);
    // A device refused with a warning is passed over until it leaves the
    // bus; one refused with a type message is refused again each time it is
    // met. `ours`: the warning is this program's own (OwnMessage).
    void Refuse(const std::string& text, bool warning, bool ours = false);
    // The refusal of an unsuitable type would be recorded anew each time.
    bool FirstRefusal() const { return !unsuitable_.count(RomText(Rom)); }
    // Sorts out a search result: false when the step has nothing to work on
    // (no device, the end of a pass, a device passed over).
    bool Acceptable(FindOutcome found, bool writing);
    void EndOfPass(bool writing);
    void NewPass();
    // A click starts every check afresh.
    void ForgetSearch();
    void SetMode(CycleMode mode);
    void FailureRule(int16_t r, const char* message);
    void CopyFailed();
    bool ConfirmQuit();
    void EndOfWriting();
    // app/Session.cpp: the record of the current destination, and the
    // settings of the session read at start.
    // False when the production record could not keep it (said already).
    bool RecordDevice(Result result, const std::string& reason, const std::string& message = "");
    // Begins the destination's row; false, said, when the record cannot.
    bool BeginRecordRow();
    // True, with the reason said, while a record is wanted and cannot be
    // written: no destination is started.
    bool RecordRefuses();
    // The destination in hand, left before its end: its row says so.
    void RecordLeft(const std::string& reason);
    // Into the session's list and the copy log; a log that fails is said.
    void AddRecord(const RunContext& run, const DeviceRecord& record);
    void NewImage(const std::string& name);
    // The joined job's count, read again.
    void ReadJobCounts();
    // Why the destination may not take the joined job's image; nullopt when
    // it may.
    std::optional<std::string> JobTypeRefusal() const;
    // The joined job's blank-only, read-back and protect range in force.
    void ApplyJobSettings();
    // Begins the destination's row as a claim on the joined job; false, said,
    // when not granted.
    bool ClaimRecordRow(const RunContext& run, const DeviceRecord& d);
    // The destination's pages are checked blank before the first is written
    // (Write Blank Devices Only); true while that check runs.
    bool StepBlankOnly();
    void HandleCommandLine(const std::vector<std::string>& args);
    // Loads an image file and takes its source's ROM number along.
    bool LoadFile(const std::string& path);
    void ImageTaken(const std::string& sourceRom);
    bool ImageNeedsRegister() const;

    GenGlob& g_;
    Operator& op_;
    std::unique_ptr<CycleOps> busOps_;
    CycleOps* ops_ = nullptr;
    // Devices met in the current pass over the bus, and those refused with a
    // warning or failed that are passed over while they stay on it.
    std::set<std::string> seenThisPass_, refused_;
    // Devices of an unsuitable type: met again, their message comes again,
    // but they are recorded once while they stay on the bus, and the
    // guidance says that one is there.
    std::set<std::string> unsuitable_;
    bool sourceSeen_ = false, otherSeen_ = false;
    ReadBack readBack_;
    bool verifyOnly_ = false;
    FingerprintCache fingerprint_;
    bool simulated_ = false;
    bool terminated_ = false;
    int exitStatus_ = 0;
    bool autoCopied_ = false;
    bool questionOpen_ = false;
    std::vector<UserSetting> keptAtExit_;
    // Destinations copied from the image in hand: passed over while they
    // stay on the bus, so a second click cannot copy the same one again.
    std::set<std::string> copied_;
    bool copiedSeen_ = false, wholePass_ = false;
    std::string imagePath_;    // the image's file as opened; empty for a read
    std::string lastLogFile_;  // the copy log chosen last, given up since or not
    std::unique_ptr<ProductionRecord> record_;
    bool recordWanted_ = false;
    std::string recordRow_;                        // the destination's row while it is in hand
    std::map<std::string, std::string> gangRows_;  // rows begun for a gang's devices, by ROM
    std::vector<DeviceLogEntry> sessionRows_;      // from the record, by ReadSessionRows
    std::optional<Job> job_;                       // the line's job joined
    std::string jobLabel_;
    // The operator's own choices, given back when the job is left and kept
    // at exit instead of the job's.
    bool ownVerify_ = true, ownBlankOnly_ = false;
    uint64_t sessionVersion_ = 0;
    void ReadSessionRows();
    BlankCheck blankCheck_;
    // The dialog's options, opened where the operator last was.
    FileDialogOptions DialogOptions() const;  // the unattended run's destination is written (and verified)
};
