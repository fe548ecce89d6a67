// The bench functions the window program reaches through the loaded stand-in.
// They work on the same bench object as the driver functions, under its lock,
// and look at the folder again after every move, so the bus and the list
// never disagree about where a device is.
#define DUPLICON_BENCH_DECLARE_EXPORTS
#include "simbus/BenchApi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "simbus/Bench.h"
#include "simbus/BenchMove.h"
#include "simbus/Catalog.h"
#include "simbus/DeviceFile.h"
#include "simbus/FileOps.h"
#include "simbus/SimCodes.h"

namespace fs = std::filesystem;

namespace simbus {
namespace {

// The bytes pass through a u8string so they are read as UTF-8 whatever the platform's narrow
// encoding is. A null pointer becomes an empty path. Normalising works on the text alone, and both
// the `..` test in InBench and the path comparison in DeviceOf depend on it.
fs::path FromUtf8(const char* text) {
    const std::string s = text ? text : "";
    return fs::path(std::u8string(s.begin(), s.end())).lexically_normal();
}

std::string Utf8(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// Answers the length of the whole text, not of the part that fitted: "abcdef" into a buffer of 4
// leaves "abc" and returns 6. A null buffer or a size of 0 only measures.
int32_t CopyOut(const std::string& text, char* out, int32_t size) {
    if (out && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

// The 0 is the exported functions' own answer for a refusal, so callers return this result
// directly.
int32_t Refuse(const std::string& why, char* message, int32_t size) {
    CopyOut(why, message, size);
    return 0;
}

// Empties the message as well, so a reason left in the caller's buffer by an earlier call cannot
// be taken for this one's.
int32_t Done(char* message, int32_t size) {
    CopyOut("", message, size);
    return 1;
}

bool IsDeviceFile(const fs::path& path) {
    std::string ext = path.extension().string();
    // The lambda takes an unsigned char because tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pkd";
}

// Prints from byte 7 down to byte 0, so the check byte gives the first two digits and the family
// byte the last two.
std::string RomTextOf(const std::array<uint8_t, 8>& rom) {
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    for (int i = 7; i >= 0; --i) {
        text += hex[rom[static_cast<size_t>(i)] >> 4];
        text += hex[rom[static_cast<size_t>(i)] & 0xF];
    }
    return text;
}

// A family worth making a device of: one the stand-in answers for with a
// model of its own (the identity device's variants are the adapter's).
bool Modelled(int family) {
    // The range is tested before the cast: 0x101 cut to eight bits would otherwise pass as family
    // 1.
    return family > 0 && family < 0x80 && ModelOfFamily(static_cast<uint8_t>(family)).name[0] != '\0';
}

// The bench as its files stand now, under the bench's lock.
struct Locked {
    // Must stay declared before `lock`, as members are initialised in that order and the lock
    // takes its mutex from here. The constructor's body then already runs under the lock.
    Bench& bench = Bench::Get();
    std::lock_guard<std::recursive_mutex> lock{bench.mutex};
    Locked() {
        bench.EnsureLoaded();
        // This plain Rescan looks at files on a bus and at those never looked at before. Callers
        // that need every file checked for changes ask for a wider scan themselves.
        bench.Rescan();
    }
    fs::path Bus() const { return bench.folder / "bus"; }
    // Compares text only. With the bench at /b, /b/spare/x.pkd becomes spare/x.pkd and passes,
    // while /c/x.pkd becomes ../c/x.pkd and fails. An empty result means the two paths cannot be
    // related, and it fails too.
    bool InBench(const fs::path& path) const {
        const fs::path rel = path.lexically_relative(bench.folder);
        return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
    }
    // The bus the file lies on, nullopt off every bus.
    std::optional<BusId> BusOf(const fs::path& path) const {
        return BusOfFolder(bench.folder, path.parent_path());
    }
    bool OnBus(const fs::path& path) const { return BusOf(path).has_value(); }
    // The device whose file this is, when the bench took it as one.
    Device* DeviceOf(const fs::path& path) {
        // A device whose file is gone has had its path cleared by Rescan, and a file that lost its
        // ROM to a twin is not the path kept here, so neither is found.
        for (auto& [rom, dev] : bench.devices)
            if (dev->file == path) return dev.get();
        return nullptr;
    }
    // Walks the disk itself instead of using the scan's records, so files past the bench's limit
    // are included.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(bench.folder,
                                                        fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Kept apart from `ec`, which ends the loop: a single entry that cannot be examined is
            // passed over and the walk goes on.
            std::error_code fileEc;
            if (it->is_regular_file(fileEc) && IsDeviceFile(it->path()))
                files.push_back(it->path().lexically_normal());
        }
        // Files on a bus come first, then by file name; the full path settles equal names, so the
        // order does not depend on how the disk lists them.
        std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) {
            const bool aBus = OnBus(a), bBus = OnBus(b);
            if (aBus != bBus) return aBus;
            if (a.filename() != b.filename()) return a.filename() < b.filename();
            return a < b;
        });
        return files;
    }
    // What the file holds, or why it is no device: the parser's message, or
    // the device whose ROM it repeats (the bench takes only one of them).
    std::string Describe(const fs::path& path, DeviceData& data) {
        // A file the bench has taken is answered from the live device, without reading the file
        // again.
        if (Device* dev = DeviceOf(path)) {
            data = dev->data;
            return "";
        }
        std::string text;
        if (const std::string why = ReadWholeFile(path, text, kMaxDeviceFileBytes); !why.empty())
            return Utf8(path) + ": " + why;
        const std::string problem = ParseDeviceFile(text, Utf8(path), data);
        if (!problem.empty()) return problem;
        // `data` stays filled although a reason is returned, and callers that only want the ROM
        // rely on that. A device without a file no longer claims its ROM.
        if (Device* other = bench.Find(data.romText); other && !other->file.empty())
            return "ROM " + data.romText + " is already the device in " + Utf8(other->file);
        return "";
    }
    // A device file named by the caller: inside this bench and present.
    std::string CheckFile(const fs::path& path) const {
        std::error_code ec;
        if (!InBench(path) || !IsDeviceFile(path))
            return Utf8(path) + " is not a device file of the bench " + Utf8(bench.folder) + ".";
        if (!fs::is_regular_file(path, ec)) return Utf8(path) + " is no longer there.";
        return "";
    }
};

// Onto `bus` (nullopt: off the bus, to spare/).
int32_t Move(const char* file, std::optional<BusId> bus, char* message, int32_t size) {
    // Held until the function returns, so the checks, the rename and the closing Rescan are one
    // step for anyone else who takes the bench's lock.
    Locked l;
    const bool toBus = bus.has_value();
    const fs::path from = FromUtf8(file);
    if (const std::string bad = l.CheckFile(from); !bad.empty()) return Refuse(bad, message, size);
    const std::string name = Utf8(from.filename());
    if (!toBus && !l.OnBus(from)) return Refuse(name + " is not on the bus.", message, size);
    // Only the same bus is refused. A file on another bus goes straight across, without a stop in
    // spare/.
    if (toBus && l.BusOf(from) == bus)
        return Refuse(name + " is already on the bus " + BusFolderName(*bus) + "/.", message, size);
    // Filled for a plug only. A pull skips Describe, so a file that is unreadable or repeats a ROM
    // can still be taken off the bus.
    DeviceData data;
    if (toBus) {
        // A file the bus cannot take stays where it is, with the reason.
        if (const std::string problem = l.Describe(from, data); !problem.empty())
            return Refuse("Cannot plug " + name + ": " + problem, message, size);
    }
    const fs::path dir = toBus ? l.bench.folder / BusFolderName(*bus) : l.bench.folder / "spare";
    std::error_code ec;
    // The error is not looked at here: if the folder is missing afterwards, the move fails and
    // brings the system's reason.
    fs::create_directories(dir, ec);
    const fs::path to = dir / from.filename();
    std::string why;
    switch (MoveNoReplace(from, to, why)) {
        case MoveResult::Moved:
            break;
        case MoveResult::TargetExists:
            return Refuse("Cannot " + std::string(toBus ? "plug " : "pull ") + name + ": " +
                              Utf8(dir.filename()) +
                              "/ already holds a file of that name. Nothing was moved.",
                          message, size);
        case MoveResult::Failed:
            return Refuse("Cannot move " + Utf8(from) + " to " + Utf8(to) + ": " + why, message, size);
    }
    // The new folder has no record of the file, so this scan reads it afresh. When the text still
    // equals the device's lastText, the device keeps its state and only its place changes.
    l.bench.Rescan();
    return Done(message, size);
}

}  // namespace
}  // namespace simbus

using namespace simbus;

extern "C" {

int32_t DupliconBenchFolder(char* text, int32_t size) {
    Locked l;
    return CopyOut(Utf8(l.bench.folder), text, size);
}

int32_t DupliconBenchList(DupliconBenchVisit visit, void* context) {
    Locked l;
    // The scan keeps what each file holds and reads only what changed: the
    // window lists a bench of a thousand files without opening one.
    l.bench.Rescan(true);
    // The views point into the scan's records and devices, so no other scan may run until the loop
    // below is done, and that binds the visitor too.
    const std::vector<Bench::FileView> files = l.bench.Files();
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const Bench::FileView& f : files) names.push_back(Utf8(f.path->filename()));
    // Indices are sorted instead of the views, which keeps files[i] and names[i] paired and builds
    // each name only once. Files of equal name keep the order Bench::Files() gave them.
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (files[a].onBus != files[b].onBus) return files[a].onBus;
        return names[a] < names[b];
    });
    int32_t count = 0;
    for (const size_t i : order) {
        const Bench::FileView& f = files[i];
        std::string faults;
        if (f.dev)
            for (const std::string& fault : f.dev->data.faults)
                faults += (faults.empty() ? "" : "\n") + fault;
        // A named local, like `faults` and `busName`, because the entry only borrows the
        // characters and a temporary would be gone before the visit.
        const std::string pathText = Utf8(*f.path);
        const std::string busName = f.onBus ? BusFolderName(f.bus) : "";
        DupliconBenchEntry entry{};
        entry.path = pathText.c_str();
        entry.name = names[i].c_str();
        entry.onBus = f.onBus ? 1 : 0;
        entry.rom = f.rom.c_str();
        // The last two of the sixteen digits are the family: a ROM ending in "0B" gives 11. The
        // length test also keeps substr and stoi away from an empty ROM.
        entry.family = f.rom.size() == 16 ? std::stoi(f.rom.substr(14), nullptr, 16) : -1;
        // A file with an error has no device, so it shows 0 here even when its ROM is known, as
        // with a twin.
        entry.memType = f.dev ? f.dev->data.memType : 0;
        entry.pages = f.dev ? f.dev->data.pages : 0;
        entry.faults = faults.c_str();
        entry.error = f.error.c_str();
        entry.bus = busName.c_str();
        if (visit) visit(&entry, context);
        ++count;
    }
    return count;
}

int32_t DupliconBenchChanges(void) {
    Locked l;
    // What the folder watch reported, or the stamps where there is none:
    // files off the bus included, read only when they changed.
    l.bench.RescanForErrors();
    // The mask keeps the number from turning negative. It may wrap, so compare it for equality,
    // not for order.
    return static_cast<int32_t>(l.bench.Changes() & 0x7FFFFFFF);
}

int32_t DupliconBenchPlug(const char* path, char* message, int32_t size) {
    return Move(path, kSharedBus, message, size);
}

int32_t DupliconBenchPull(const char* path, char* message, int32_t size) {
    return Move(path, std::nullopt, message, size);
}

int32_t DupliconBenchPlugPort(const char* path, int32_t portType, int32_t portNum, char* message,
                              int32_t size) {
    BusId bus;
    {
        // Ends with the inner scope, before Move makes a Locked of its own and checks the file on
        // a fresh scan. Only the bus value is carried over.
        Locked l;
        // Uses find, as indexing would add an unknown port type to the bench's table.
        const auto type = l.bench.ports.types.find(portType);
        if (type == l.bench.ports.types.end() || !type->second.adapters.count(portNum))
            return Refuse("Port " + std::to_string(portType) + ":" + std::to_string(portNum) +
                              " has no adapter on this bench (see ports.txt).",
                          message, size);
        bus = l.bench.BusOfPort(portType, portNum);
    }
    return Move(path, bus, message, size);
}

int32_t DupliconBenchPorts(DupliconBenchPortVisit visit, void* context) {
    Locked l;
    int32_t count = 0;
    for (const auto& [type, info] : l.bench.ports.types)
        for (const int num : info.adapters) {
            const std::string bus = BusFolderName(l.bench.BusOfPort(type, num));
            const DupliconBenchPort port{type, num, bus.c_str()};
            if (visit) visit(&port, context);
            ++count;
        }
    return count;
}

int32_t DupliconBenchDelete(const char* path, char* message, int32_t size) {
    Locked l;
    const fs::path file = FromUtf8(path);
    if (const std::string bad = l.CheckFile(file); !bad.empty()) return Refuse(bad, message, size);
    // There is no Describe here, so a file that does not parse can still be deleted once it is off
    // the bus.
    if (l.OnBus(file))
        return Refuse(Utf8(file.filename()) + " is on the bus: pull it before deleting it.", message, size);
    std::error_code ec;
    // remove answers false without an error when nothing was there to remove, so both results are
    // tested.
    if (!fs::remove(file, ec) || ec)
        return Refuse("Cannot delete " + Utf8(file) + ": " + ec.message(), message, size);
    l.bench.Rescan();
    return Done(message, size);
}

int32_t DupliconBenchPages(const char* path, unsigned char* memory, int32_t size) {
    Locked l;
    const fs::path file = FromUtf8(path);
    if (!l.CheckFile(file).empty()) return -1;
    DeviceData data;
    if (!l.Describe(file, data).empty() || data.romText.empty()) return -1;
    // A negative size counts as 0; cast directly it would become huge and pass. Four pages need a
    // size of at least 128. A null buffer is accepted only for a device without memory, which
    // answers 0.
    if (data.memory.size() > static_cast<size_t>(std::max(size, 0)) || (!memory && !data.memory.empty()))
        return -1;
    std::copy(data.memory.begin(), data.memory.end(), memory);
    return static_cast<int32_t>(data.memory.size());
}

// Takes no lock, as it asks only for the family models and never touches the bench.
int32_t DupliconBenchTypes(DupliconBenchTypeVisit visit, void* context) {
    int32_t count = 0;
    for (int family = 0; family < 0x80; ++family) {
        if (!Modelled(family)) continue;
        const FamilyModel model = ModelOfFamily(static_cast<uint8_t>(family));
        const DupliconBenchType type{family, model.memType, model.pages};
        if (visit) visit(&type, context);
        ++count;
    }
    return count;
}

int32_t DupliconBenchProposeRom(int32_t family, char* rom, int32_t size) {
    if (!Modelled(family)) return 0;
    Locked l;
    // Serial numbers counted up from one, marked as made on the bench, so a
    // proposal is the same on every run of the same bench.
    for (uint32_t serial = 1; serial < 0x1000000; ++serial) {
        // The serial lies low byte first: 0x012345 is stored as 45 23 01, and RomTextOf turns it
        // round to read 012345 just before the family digits. Three bytes hold it, hence the
        // loop's bound.
        std::array<uint8_t, 8> bytes{static_cast<uint8_t>(family),
                                     static_cast<uint8_t>(serial & 0xFF),
                                     static_cast<uint8_t>((serial >> 8) & 0xFF),
                                     static_cast<uint8_t>((serial >> 16) & 0xFF),
                                     0x00,
                                     0xBE,
                                     0x00,
                                     0x00};
        // Computed last, over the seven bytes before it. DupliconBenchCreate makes the same check,
        // so a proposal passes there.
        bytes[7] = RomCrc8(bytes.data(), 7);
        const std::string text = RomTextOf(bytes);
        // Rescan clears the path of a device whose file is gone but keeps the device, so its ROM
        // can still count as used here.
        if (l.bench.Find(text)) continue;
        bool taken = false;
        for (const fs::path& path : l.Files()) {
            DeviceData data;
            // The reason is ignored on purpose: a file the bench refused, such as a twin, still
            // occupies the ROM it names.
            l.Describe(path, data);
            if (data.romText == text) taken = true;
        }
        if (taken) continue;
        CopyOut(text, rom, size);
        return 1;
    }
    return 0;
}

int32_t DupliconBenchErrors(char* text, int32_t size) {
    Locked l;
    // This scan may settle files off the bus from remembered results without making devices of
    // them. That is enough for errors, while the list needs the devices and uses Rescan(true).
    l.bench.RescanForErrors();
    return CopyOut(l.bench.Error(), text, size);
}

int32_t DupliconBenchCreate(const char* rom, int32_t onBus, char* message, int32_t size) {
    Locked l;
    const std::string text = rom ? rom : "";
    DeviceData data;
    if (!BlankDevice(text, data))
        return Refuse("The ROM number needs sixteen hexadecimal digits, family code last.", message, size);
    // Comes after BlankDevice has accepted the digits, since both data.rom and the substr(14) in
    // the message need a complete ROM.
    if (!Modelled(data.rom[0]))
        return Refuse("The simulated bus has no model for family " + text.substr(14) + ".", message, size);
    const uint8_t crc = RomCrc8(data.rom.data(), 7);
    if (data.rom[7] != crc) {
        // Two digits and the terminator; the format pads, so 5 is shown as "05".
        char expected[3];
        std::snprintf(expected, sizeof expected, "%.2X", crc);
        return Refuse(
            "The first two digits of ROM " + data.romText + " must be its check byte " + expected + ".",
            message, size);
    }
    // Goes through every device file on disk, as a ROM may also sit in a file the bench has not
    // taken as a device.
    for (const fs::path& path : l.Files()) {
        DeviceData other;
        l.Describe(path, other);
        if (other.romText == data.romText)
            return Refuse("ROM " + data.romText + " is already the device in " + Utf8(path) + ".", message,
                          size);
    }
    // A new device goes to the shared bus/ or to spare/, never directly to a port's own bus
    // folder.
    const fs::path dir = onBus ? l.Bus() : l.bench.folder / "spare";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string name = std::string(ModelOfFamily(data.rom[0]).name) + "-" + data.romText + ".pkd";
    const fs::path target = dir / name;
    // Written whole beside its place, then given its name in one step that
    // never replaces a file: the bus never meets half a device.
    const fs::path temp = dir / (name + ".new");
    data.comments.push_back("# Blank device made on the bench");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << FormatDeviceFile(data);
        // Flushed before the test, so that a write failing only when the buffer is emptied, as on
        // a full disk, is noticed. The stream closes with this scope, before the rename.
        out.flush();
        if (!out) {
            fs::remove(temp, ec);
            return Refuse("Cannot write " + Utf8(temp) + ".", message, size);
        }
    }
    std::string why;
    const MoveResult moved = MoveNoReplace(temp, target, why);
    // Both kinds of failure remove the temporary file, so a refused creation does not leave it
    // behind.
    if (moved != MoveResult::Moved) {
        fs::remove(temp, ec);
        return Refuse(moved == MoveResult::TargetExists ? Utf8(target) + " already exists."
                                                        : "Cannot create " + Utf8(target) + ": " + why,
                      message, size);
    }
    // Reads the new file and makes its device, so the bench knows it by the time the caller gets
    // its answer.
    l.bench.Rescan();
    return Done(message, size);
}

}  // extern "C"
