// The copy engine as the command line drives it: the same core the window
// program runs, loaded with the same driver, stepped back to back instead of
// every 20 ms.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/PkGenCore.h"
#include "app/StepPacer.h"
#include "base/ExitCode.h"
#include "bus/Driver.h"
#include "bus/GenGlob.h"
#include "bus/PortLock.h"
#include "cli/CliOperator.h"

// How a run of the cycle ended.
enum class RunEnd {
    Done,         // `done` said so, or the program ended
    Waited,       // nothing to work with for longer than the wait
    TimedOut,     // one device took longer than the timeout
    Interrupted,  // SIGINT or SIGTERM, after the step in progress
};

struct PortChoice {
    int16_t type = 0;
    int16_t num = 0;
};

// True when `text` is two runs of decimal digits around one colon.
bool PortWordsPlain(const std::string& text);
// Parses "TYPE:NUM"; nullopt when malformed (blanks and signs included).
std::optional<PortChoice> ParsePort(const std::string& text);
// Parses "START-END" with 0 <= START <= END <= 255; nullopt when malformed.
std::optional<std::pair<int, int>> ParseRange(const std::string& text);
// A whole number written out alone (a count); nullopt for anything else.
std::optional<int> ParseWholeNumber(const std::string& text);

// The log's word for a copy whose read-back differed:
// "verify-failed page P byte B" or "verify-failed register byte B".
std::string VerifyFailedText(const VerifyDifference& d);

// Passes over devices that must not be touched again in this run: already
// written, refused, or the image's own source.
class PassOverOps : public CycleOps {
public:
    PassOverOps(CycleOps& inner, PkGenCore& core) : inner_(inner), core_(core) {}
    std::set<std::string> passOver;  // ROM texts
    // With a required ROM number: devices met that are not it (ROM texts,
    // in the order met), each once; the command records them as refused.
    std::vector<std::string> notTheSerial;
    // The image's own source, met and passed over (ROM texts, each once);
    // the command records it as refused.
    std::vector<std::string> sourceMet;
    // A ROM text (upper case); when set, every other device is passed over.
    std::string only;
    // What the production record says of a device met: why it must be
    // passed over (the refusal's reason and message), or nullopt.
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string& rom)> guard;
    // Devices the guard passed over, each once: ROM, reason, message.
    struct Guarded {
        std::string rom, reason, message;
    };
    std::vector<Guarded> guarded;

    bool PortStep() override { return inner_.PortStep(); }
    std::string PortText() override { return inner_.PortText(); }
    FindOutcome FindPart(const std::string& required) override;
    int16_t ReadMemory() override { return inner_.ReadMemory(); }
    void ReCalPackets() override { inner_.ReCalPackets(); }
    int16_t WritePage(int16_t p, const unsigned char* d, int16_t l) override {
        return inner_.WritePage(p, d, l);
    }
    int16_t WriteApplicationReg(const unsigned char* d) override { return inner_.WriteApplicationReg(d); }
    int16_t LockApplicationReg() override { return inner_.LockApplicationReg(); }
    int16_t Empty(int16_t page) override { return inner_.Empty(page); }
    int16_t ProgramPage(int16_t row) override { return inner_.ProgramPage(row); }
    int16_t ReadBack(PageInfo& info) override { return inner_.ReadBack(info); }
    bool LoadPuckletFileMap(const std::string& path, std::string& sourceRom) override {
        return inner_.LoadPuckletFileMap(path, sourceRom);
    }

private:
    std::set<std::string> reportedSerial_, reportedSource_;
    CycleOps& inner_;
    PkGenCore& core_;
};

class Engine {
public:
    explicit Engine(bool quiet);

    // Loads the driver as the window program does. False with a message.
    bool LoadDriverLibrary();
    // Creates the core with the program's start-up (settings, catalog, the
    // command line given) and the port dialog's state. False when the
    // start-up ended the program.
    bool Start(const std::vector<std::string>& commandLine, const std::optional<PortChoice>& port);
    // Takes the port for this run (see bus/PortLock.h), then runs the port
    // step until the port is verified. ExitOk, ExitPort (also when another
    // Duplicon holds the port, said), or the status of an interrupt.
    int VerifyPort();
    // False, with the message shown, when the driver has no such port type.
    bool PortTypeKnown(const PortChoice& port);
    // The driver, the core started with the image `file` on its command line
    // (the window program's own messages for a missing file, one without
    // rows or with a bad line), and the port verified. ExitOk, or the status
    // to end with.
    int OpenWithImage(const std::string& file, const std::optional<PortChoice>& port);

    // The devices on the bus, by ROM text in the order the search meets
    // them (the adapter's own identity device left out): a search through
    // the whole bus, a step per device, at the run's pace. Stops early at a
    // signal.
    std::vector<std::string> Census();
    // One search step with a state buffer of its own, so the device the
    // cycle holds stays its current one: the ROM text of the device met,
    // when it is not among `skip`.
    std::optional<std::string> LookAround(const std::set<std::string>& skip);

    // Steps the cycle until `done` says so, the program ends, `waiting` has
    // held for longer than the wait, `busy` (a device being worked on) for
    // longer than the timeout, or a signal came.
    RunEnd Run(
        const std::function<bool()>& done, const std::function<bool()>& waiting,
        const std::function<bool()>& busy = [] { return false; });

    GenGlob glob;
    CliOperator op;
    std::unique_ptr<PkGenCore> core;
    std::unique_ptr<PassOverOps> ops;
    DriverLoad driver;
    std::chrono::milliseconds wait{60000};      // 0: forever
    std::chrono::milliseconds timeout{120000};  // one device's read or write; 0: none
    bool pace = false;
    // The port of the run, held until the program ends.
    PortLock portLock;

private:
    // One step of the cycle, at the pace asked for: every bus step of the
    // run, the port's verification included, goes through here. False, and
    // no step, when a signal came while it waited for its turn.
    bool Step();
    PacedSteps steps_;
    // The searches of Census and LookAround: the port's, with a search
    // position of its own.
    GenGlob& Probe();
    GenGlob probe_;
};
