// The bench in use: its folder, ports and devices, the open sessions and the
// clock. One per process, guarded by one lock: the driver functions may be
// called from any thread, though the program calls them from one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "simbus/Device.h"
#include "simbus/FileOps.h"
#include "simbus/FolderWatch.h"
#include "simbus/Ports.h"
#include "simbus/SeenFiles.h"

namespace simbus {

// The driver functions, for counting calls without building a name per call.
enum class CallId {
    GetVersion,
    OvGetTypeVersion,
    OvExtendedStartSession,
    OvEndSession,
    OvSetup,
    OvTouchReset,
    OvTouchByte,
    OvBlockStream,
    OvNext,
    OvRom,
    OvAccess,
    OvStrongAccess,
    OvExtendedReadPage,
    OvProgramByte,
    Count
};
// The exported name of `id`, e.g. "OvTouchReset".
const char* CallName(CallId id);

// A device file larger than this is not read: a file that size is not a
// device, and reading it at every session would stall the bus.
constexpr uintmax_t kMaxDeviceFileBytes = 1024 * 1024;
// The bench uses at most this many device files, the first in scan order
// (bus/ first, then by path); the rest are reported and left alone.
constexpr size_t kMaxDeviceFiles = 1000;

struct Session {
    int portType = 0;
    int portNum = 0;
    std::string selected;  // ROM text of the device the last access selected, "" for none
};

class Bench {
public:
    Bench();
    // Takes along what the bench kept beside its device files.
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    static Bench& Get();

    std::recursive_mutex mutex;

    // Loads `folder`: ports file and device files. Closes every session.
    // Without `readEveryFile`, files off the bus are read once they move
    // onto it or a Rescan(true) asks for every file.
    std::string Load(const std::filesystem::path& folder, bool readEveryFile = true);
    // Loads the bench named by DUPLICON_BENCH, or the default one (created
    // with the demo set on first use), unless one is loaded.
    void EnsureLoaded();
    // Forgets bench, sessions, counters and faults; back to real time.
    void Forget();
    // Looks at the bench folder again: files moved in or out of bus/, edited
    // or new. Devices whose file did not change keep their state. A file is
    // read again only when its size, time or identity moved, or when its
    // time is too recent to tell an edit in the same clock tick apart.
    // Files off the bus are looked at when their folder changes; `everyFile`
    // looks at each of them too. Where the folders are watched, only what
    // the watch reports is looked at. Returns the scan's problems, "" for none.
    std::string Rescan(bool everyFile = false);
    // Rescan(true) for the bench's errors alone: a file off the bus that the
    // bench's record of files seen knows, unchanged since, is not read. Its
    // ROM and its problem are known, its device is not, until someone asks
    // for it (a Rescan(true), or its move onto a bus).
    std::string RescanForErrors();

    // A device file as the last scan left it.
    struct FileView {
        const std::filesystem::path* path = nullptr;
        bool onBus = false;
        BusId bus = kSharedBus;
        const Device* dev = nullptr;  // the device it holds; nullptr when it is none of its own
        std::string rom;              // ROM text it holds, "" when unknown
        std::string error;            // why it is no device of the bench; "" when it is one
    };
    // Every device file listed, those past the limit too, in scan order (bus
    // folders first, then folder by folder, each folder's files by name).
    // Reads nothing: call Rescan(true) first for every file's device.
    std::vector<FileView> Files() const;
    // Moves whenever the files, what they hold or the bench's errors may
    // have moved since: a scan that settled anew, a write-back that failed
    // or succeeded again, another bench loaded.
    uint64_t Changes() const { return scans_ + saveChanges_; }

    Device* Find(const std::string& romText);
    // The bus a port sees: its own bus-T-P/ folder when the bench has one,
    // else bus/.
    BusId BusOfPort(int portType, int portNum) const;
    // Devices on the bus the session's port sees, in file name order.
    std::vector<Device*> BusDevices(const Session& session);
    // True when the device is on the bus the session's port sees.
    bool OnSessionBus(const Device& dev, const Session& session) const {
        return dev.onBus && dev.bus == BusOfPort(session.portType, session.portNum);
    }

    // Writes the device file in one step (WriteReplacing), so a killed
    // program never leaves half a file. A write-back that fails is a bench
    // error, and the device goes back to what its file holds: a device that
    // says it changed while its file did not would lie to the next reader.
    // A file moved away by hand keeps the changes pending until the next
    // scan finds where it went.
    bool Save(Device& dev);
    void SaveChanged();
    // Moves the device file into bus/ or out of it to spare/.
    bool Move(Device& dev, bool toBus);
    // The device was pulled: it drops out of every session's selection.
    void Unplug(Device& dev);

    bool loaded = false;
    std::filesystem::path folder;
    // What went wrong loading the bench and scanning it last; "" when
    // nothing did.
    std::string loadError, scanError;
    // Write-backs that failed, by ROM text, until that device's file is
    // written again or read afresh.
    std::map<std::string, std::string> saveErrors;
    std::string Error() const;
    PortsConfig ports;
    std::map<std::string, std::unique_ptr<Device>> devices;  // by ROM text
    std::map<int32_t, Session> sessions;
    int32_t nextHandle = 1;
    std::array<int, static_cast<size_t>(CallId::Count)> calls{};  // driver calls, by CallId
    void CountCall(CallId id) { ++calls[static_cast<size_t>(id)]; }
    // Calls of the function named `name`; 0 for a name that is none of them.
    int CallCount(const std::string& name) const;

    // How recent a file time is too recent to tell an edit in the same
    // clock tick apart (RacyWindow()); a test sets 0 for a bench at rest
    // without waiting for it.
    int64_t racyWindow = RacyWindow();
    bool IsRacy(const FileStamp& s, int64_t now) const { return s.mtime > now - racyWindow; }

    bool virtualClock = false;
    uint64_t virtualMs = 0;

    // What the scan knows of a file or folder without reading it.
    using Stamp = FileStamp;

private:
    struct FileRecord {
        bool checked = false;   // looked at since it was listed
        bool deferred = false;  // off the bus at the load, not looked at yet
        Stamp stamp;
        bool racy = true;
        bool watched = false;     // last read with a watch in place that reports its changes
        bool changed = true;      // read since the device list last settled
        std::string text;         // the text read, while changed
        std::string rom;          // ROM text of the device the file holds, "" when unparsed
        std::string error;        // why the file is not a device
        bool remembered = false;  // rom and error come from the record of files seen, unread
    };
    struct Listed {
        std::filesystem::path::string_type name;
        std::filesystem::path path;
        std::string key;  // the path as text, for messages and comparisons
        bool onBus = false;
        BusId bus = kSharedBus;
        FileRecord rec;
        Device* dev = nullptr;  // the device it settled as, while rec.rom holds
    };
    struct Folder {
        Stamp stamp;
        bool racy = true;
        bool watched = false;       // watched since before it was last listed
        std::vector<Listed> files;  // device files, in name order
        std::vector<std::filesystem::path> folders;
        std::vector<std::string> odd;  // entries named as device files that are none, and why
    };

    // Lists the folders the watch names or, unwatched, whose stamp moved;
    // true when the list of device files changed.
    bool ListFolders(int64_t now, const FolderWatch::Changes& changes);
    // Reads the file when the watch names it or, unwatched, when its stamp
    // moved; true when its text changed.
    bool CheckFile(Listed& file, int64_t now, const FolderWatch::Changes& changes);
    // Takes what the record of files seen knows of a file off the bus with
    // its stamp: whether that moved what the scan knew of it; nullopt when
    // the record knows nothing of it.
    std::optional<bool> Remember(Listed& file);
    // The file that took `rom` in scan number `scan`; nullptr when none did.
    const std::string* TakenBy(const std::string& rom, uint64_t scan) const;
    // The listed file at `file`, nullptr for none.
    Listed* FindListed(const std::filesystem::path& file);
    // Carries the folder's files over to its new list of `names`; true when
    // the list is not the one it had.
    bool MergeNames(Folder& f, const std::filesystem::path& dir, std::optional<BusId> bus,
                    std::vector<std::filesystem::path::string_type>& names);
    // Makes the file's device the one it holds, as scan number `scan` finds
    // it; the problem with it, "" for none.
    std::string SettleFile(Listed& file, uint64_t scan);
    void ForgetScan();
    // Puts the device back to what its file holds (lastText).
    void Revert(Device& dev);

    std::map<std::filesystem::path, Folder> folders_;
    std::vector<Listed*> listed_;                // device files in scan order, at most kMaxDeviceFiles
    size_t busFiles_ = 0;                        // listed_ starts with these, the files in bus/
    bool firstLooks_ = true;                     // the list changed: files in it may not have been looked at
    uint64_t scans_ = 0;                         // scans that settled the devices
    uint64_t saveChanges_ = 0;                   // changes to saveErrors outside a scan
    std::string listProblems_;                   // files beyond the limit
    std::map<BusId, std::vector<Device*>> bus_;  // BusDevices() by bus, kept until a bus changes
    std::set<BusId> ownBuses_;                   // ports with a bus-T-P/ folder of their own
    std::string readBuffer_;
    // The device Find met last, by its ROM text: the bus asks for the same
    // device at every byte, and a lookup among a thousand costs ten string
    // comparisons. Devices only ever go all at once, in Forget and Load,
    // which both call ForgetScan.
    std::string foundRom_;
    Device* found_ = nullptr;
    bool busStale_ = true;
    FolderWatch watch_;
    SeenFiles seen_;
    bool mayRemember_ = false;  // inside RescanForErrors
    // ROMs of the files known only from the record, in this scan: each
    // file's twin is found without a device to mark.
    std::unordered_map<std::string, const std::string*> rememberedRoms_;
    std::vector<Device*> changed_;                        // devices that may be dirty, for SaveChanged
    std::set<std::filesystem::path::string_type> swaps_;  // device files with a swap file beside them
};

// The bus a folder of the bench is: bus/ or bus-T-P/ right inside `bench`;
// nullopt for any other folder.
std::optional<BusId> BusOfFolder(const std::filesystem::path& bench, const std::filesystem::path& dir);
// "bus" or "bus-T-P", the folder name of a bus.
std::string BusFolderName(const BusId& bus);

// Adds a problem, a line of its own, to a text of them.
void JoinProblems(std::string& all, const std::string& one);

// The default bench folder in the user's data folder.
std::filesystem::path DefaultBenchFolder();

}  // namespace simbus
