// The main window without its widgets: every field the window's rules read
// and write, the operation cycle driven by the 20 ms timer, and the handlers
// of its buttons, tabs and menus. The Qt window forwards events here and
// renders what these fields say; the command-line front end and the tests
// drive the same object headless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Catalog.h"
#include "app/CopyRange.h"
#include "app/CycleOps.h"
#include "app/Operator.h"
#include "bus/GenGlob.h"
#include "bus/Portun.h"
#include "read/PageGrid.h"
#include "read/PageInfo.h"
#include "read/Reader.h"
#include "store/regun.h"

// Captions that double as the running flags of reading and writing.
inline constexpr const char* ReadCaption = "Read Source &Pucklet";
inline constexpr const char* ReadCaptionAtStart = "&Read Source Pucklet";
inline constexpr const char* CancelReadCaption = "Cancel Read";
inline constexpr const char* WriteCaption = "Write Destination &Pucklet";
inline constexpr const char* CancelWriteCaption = "Cancel Write";

enum NoteBookPage : int { SetupPage = 0, SourcePage = 1, DestinationPage = 2 };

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
    int16_t Mode = 0;
    int16_t ErrorCount = 0;
    int16_t LastError = 0;
    int16_t PageCount = 0;
    int16_t MemType = 0;
    int16_t WriteIndex = 0;
    bool AutoWrite = false;
    RomNumber Rom{};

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

    // Folder that the file dialogs open in: the program's own.
    std::string ProgramFolder;

    // Releases the rows and resets the reader, as starting or cancelling a
    // read and loading a file do.
    void ClearSource();

    // Asks the program to end with `status`.
    void Terminate(int status);

private:
    void StepPort();
    void StepFindSource();
    void StepRead();
    void StepFindDestination();
    void StepBlankCheck();
    void StepProgram();
    void StepWrite();
    void TypeMessage(const std::string& text);
    void FailureRule(int16_t r, const char* message);
    void EndOfWriting();
    void HandleCommandLine(const std::vector<std::string>& args);
    bool ImageNeedsRegister() const;

    GenGlob& g_;
    Operator& op_;
    std::unique_ptr<CycleOps> busOps_;
    CycleOps* ops_ = nullptr;
    bool simulated_ = false;
    bool terminated_ = false;
    int exitStatus_ = 0;
};
