/*
 * Opens, reports and closes jobs in the production record, and runs a write whose image and
 * settings come from such a job. Opening checks the settings and the image file first, then stores
 * the image's text with the job under its fingerprint. A write goes the other way: it finds the
 * job, puts the stored text into a file, checks that its rows still give the same fingerprint, and
 * turns the settings back into command options for the ordinary write paths. Every path but
 * success returns before a device is started, so the order of checks matters.
 */
#include "cli/Job.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/Catalog.h"
#include "bus/Platform.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ImageCheck.h"
#include "cli/Record.h"
#include "cli/Station.h"
#include "record/JobImageFile.h"
#include "record/SqliteRecord.h"
#include "store/Fingerprint.h"
#include "store/SourceRom.h"

namespace {

// The limit itself is accepted: 1000000 passes, 1000001 is refused.
constexpr int kMaxJobCopies = 1'000'000;

// Goes byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which a plain char from 0x80 up can be.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A job's name goes on terminals, in file names of nobody's and in every
// row: printable, no spaces at its ends, not too long.
bool GoodJobName(const std::string& name) {
    // size() counts bytes, so a name of two-byte UTF-8 letters is full at 32 letters. Comparing
    // with the trimmed copy catches a space at either end.
    if (name.empty() || name.size() > 64 || Trimmed(name) != name) return false;
    // Read as unsigned, bytes from 0x80 up pass and UTF-8 names are accepted; as signed values
    // they would fall below 0x20 and be refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// The record is opened only after every option and the image have passed, so a mistake on the
// command line leaves no half-made job behind.
int OpenJobCommand(const Args& a, const std::string& name) {
    const auto image = a.options.find("--image");
    const auto count = a.options.find("--count");
    if (image == a.options.end() || count == a.options.end())
        return Usage("job open takes --image FILE and --count N", "job");
    const auto n = ParseWholeNumber(count->second);
    // Each copy is a slot in the record: a million is more than any line
    // makes of one image, and a typing error beyond it would fill the disk.
    if (!n || *n < 1 || *n > kMaxJobCopies)
        return Usage("--count takes a whole number from 1 to " + std::to_string(kMaxJobCopies) +
                         ": the copies the job makes",
                     "job");
    Job job;
    job.name = name;
    job.image = image->second;
    job.count = *n;
    // Both are flags: only their presence counts. --no-verify is kept the other way round, so a
    // job opened without it reads back.
    job.blankOnly = a.options.count("--blank-only") > 0;
    job.readBack = a.options.count("--no-verify") == 0;
    // An empty protect stands for all pages: a missing option and the word "all" both leave it so,
    // and JobWrite then passes no --protect on. A range is spelled anew from its parsed numbers.
    if (auto p = a.options.find("--protect"); p != a.options.end() && p->second != "all") {
        const auto range = ParseRange(p->second);
        if (!range)
            return Usage("--protect takes all or START-END, pages from 0 to 255 with START <= END", "job");
        job.protect = std::to_string(range->first) + "-" + std::to_string(range->second);
    }
    if (auto t = a.options.find("--type"); t != a.options.end()) {
        // Kept trimmed and in capitals, because JobTypeGuard compares it with a capitalised
        // catalog name: " pk0c" is stored as "PK0C".
        job.deviceType = Upper(Trimmed(t->second));
        bool known = false;
        TypeCatalog catalog;
        catalog.ParseTypes(CatalogText());
        for (const InfoType& type : catalog.Types) {
            // Catalog names can end in padding spaces, which would spoil the comparison. A name of
            // spaces alone shrinks to nothing and matches no type.
            std::string typeName = type.Name;
            while (!typeName.empty() && typeName.back() == ' ') typeName.pop_back();
            known = known || (!typeName.empty() && Upper(typeName) == job.deviceType);
        }
        if (!known) return Usage("--type takes a device type of the catalog, such as PK0C", "job");
    }
    CheckedImage checked;
    // The fingerprint and the stored text below both come from the rows of this one read, so a
    // later change to the file cannot set them apart.
    if (const auto problem = CheckImageFile(job.image, &checked)) {
        console::Complain("duplicon-cli: " + *problem);
        return ExitUsage;
    }
    if (const auto cut = CutOffRefusal(job.image, checked)) {
        console::Complain("duplicon-cli: " + *cut + ".");
        return ExitUsage;
    }
    job.fingerprint = ImageFingerprint(checked.rows);
    auto record = OpenStationRecord(a);
    if (!record) return ExitUsage;
    // An empty answer means the job was stored. The text is made from the loaded rows and the
    // source's number, not copied from the file, so lines the load passed over do not reach the
    // record.
    if (const std::string why =
            record->OpenJob(job, ImageFileTextWithSource(checked.rows, checked.sourceRom));
        !why.empty()) {
        console::Complain("duplicon-cli: " + why + ".");
        return ExitUsage;
    }
    console::Say("Job " + name + " opened in " + record->Where() + ": " + std::to_string(job.count) +
                 (job.count == 1 ? " copy" : " copies") + " of " + job.image + " (fingerprint " +
                 job.fingerprint + ").");
    return ExitOk;
}

// For example, a job with read-back, protect "0-3" and type PK0C gives "read back, EPROM pages 0-3
// protected, PK0C only".
std::string JobSettingsText(const Job& j) {
    std::string text = j.readBack ? "read back" : "not read back";
    if (j.blankOnly) text += ", blank devices only";
    text += j.protect.empty() ? ", EPROM pages all protected" : ", EPROM pages " + j.protect + " protected";
    if (!j.deviceType.empty()) text += ", " + j.deviceType + " only";
    return text;
}

int JobStatusCommand(const Args& a, const std::string& name) {
    auto record = OpenStationRecord(a);
    if (!record) return ExitUsage;
    const auto status = record->StatusOf(name);
    // An empty status has two causes, an unknown name or a record out of reach; Away() tells which
    // one to report.
    if (!status) {
        console::Complain("duplicon-cli: " +
                          (record->Away().empty()
                               ? "the production record " + record->Where() + " has no job named " + name
                               : "the production record " + record->Where() + " cannot be reached") +
                          ".");
        return ExitUsage;
    }
    const Job& j = status->job;
    if (console::Json()) {
        nlohmann::ordered_json ports = nlohmann::ordered_json::array();
        for (const auto& [where, c] : status->byPort)
            ports.push_back({{"station", where.first},
                             {"port", where.second},
                             {"made", c.made},
                             {"failed", c.failed},
                             {"in_hand", c.inHand}});
        console::JsonLine(JsonText({{"job", j.name},
                                    {"image", j.image},
                                    {"fingerprint", j.fingerprint},
                                    {"count", j.count},
                                    {"closed", j.closed},
                                    {"opened", j.opened},
                                    {"blank_only", j.blankOnly},
                                    {"read_back", j.readBack},
                                    {"protect", j.protect},
                                    {"device_type", j.deviceType},
                                    {"made", status->total.made},
                                    {"failed", status->total.failed},
                                    {"in_hand", status->total.inHand},
                                    {"left", status->left},
                                    {"ports", ports}}));
        return ExitOk;
    }
    // Only the first 16 digits of the fingerprint are shown to people; the JSON form above carries
    // it whole.
    std::cout << "job " << j.name << (j.closed ? " (closed)" : "") << ": " << j.count << " copies of "
              << j.image << ", fingerprint " << j.fingerprint.substr(0, 16) << ", opened " << j.opened << "\n"
              << "  " << JobSettingsText(j) << "\n"
              << "  made " << status->total.made << ", failed " << status->total.failed << ", in hand "
              << status->total.inHand << ", left " << status->left << "\n";
    for (const auto& [where, c] : status->byPort)
        std::cout << "  station " << where.first << " port " << where.second << ": made " << c.made
                  << ", failed " << c.failed << ", in hand " << c.inHand << "\n";
    std::cout.flush();
    // The stream is tested after the flush, so output that could not be written, say to a full
    // disk, gives a failing exit status.
    return std::cout ? ExitOk : ExitUsage;
}

int CloseJobCommand(const Args& a, const std::string& name) {
    auto record = OpenStationRecord(a);
    if (!record) return ExitUsage;
    if (const std::string why = record->CloseJob(name); !why.empty()) {
        console::Complain("duplicon-cli: " + why + ".");
        return ExitUsage;
    }
    console::Say("Job " + name + " closed: no station starts a further device for it.");
    return ExitOk;
}

}  // namespace

int JobCommand(const Args& a) {
    if (a.positional.size() != 2 ||
        (a.positional[0] != "open" && a.positional[0] != "status" && a.positional[0] != "close"))
        return Usage("job takes open, status or close, then the job's NAME", "job");
    const std::string& verb = a.positional[0];
    const std::string& name = a.positional[1];
    if (!GoodJobName(name))
        return Usage("a job's NAME is 1 to 64 printable characters, without spaces at its ends", "job");
    // These options belong to open alone. Refusing them here keeps "job status NAME --count 5"
    // from looking as if it had changed the job.
    if (verb != "open") {
        for (const char* only : {"--image", "--count", "--blank-only", "--no-verify", "--protect", "--type"})
            if (a.options.count(only)) return Usage("job " + verb + " does not take " + only, "job");
    }
    if (verb == "open") return OpenJobCommand(a, name);
    if (verb == "status") return JobStatusCommand(a, name);
    return CloseJobCommand(a, name);
}

std::optional<std::pair<std::string, std::string>> JobTypeGuard(const Job& job, const std::string& rom) {
    // A job without a type takes every device, and a ROM text that is not 16 characters long is
    // not judged here: both count as a pass.
    if (job.deviceType.empty() || rom.size() != 16) return std::nullopt;
    // Parsed once, on the first call that gets this far, and kept for later devices. The
    // initialisation of a local static is thread-safe, and the catalog is const afterwards.
    static const TypeCatalog catalog = [] {
        TypeCatalog c;
        c.ParseTypes(CatalogText());
        return c;
    }();
    // The last two of the 16 digits select the type: a number ending in 1F looks up entry 31. They
    // must be hexadecimal, as std::stoi throws when it finds no digit.
    std::string type = catalog.Lookup(std::stoi(rom.substr(14, 2), nullptr, 16)).Name;
    while (!type.empty() && type.back() == ' ') type.pop_back();
    if (Upper(type) == job.deviceType) return std::nullopt;
    return std::pair{std::string("type"),
                     "not the device type job " + job.name + " requires (" + job.deviceType + ")"};
}

void TellNotices(ProductionRecord& record) {
    for (const std::string& notice : record.TakeNotices()) {
        console::BarBreak();
        console::Complain("duplicon-cli: " + notice);
    }
}

// The refused options are ones the job decides, and most of them are filled in from the job
// further down; a typed value would be in conflict with it.
int JobWrite(const Args& a) {
    if (!a.positional.empty()) return Usage("write --job takes no FILE: the image is the job's", "write");
    for (const char* own : {"--protect", "--blank-only", "--no-verify", "--count", "--expect"})
        if (a.options.count(own))
            return Usage(
                std::string("write --job takes the job's settings; ") + own + " is not given with it",
                "write");
    // The caller must have seen --job already: at() throws when the key is absent.
    const std::string name = a.options.at("--job");
    auto record = OpenStationRecord(a);
    if (!record) return ExitUsage;
    const auto job = record->FindJob(name);
    if (!job) {
        console::Complain("duplicon-cli: " +
                          (record->Away().empty()
                               ? "the production record " + record->Where() + " has no job named " + name
                               : "the production record " + record->Where() + " cannot be reached") +
                          ". No device is started.");
        return ExitUsage;
    }
    if (job->closed) {
        console::Complain("duplicon-cli: job " + name + " is closed. No device is started.");
        return ExitUsage;
    }
    // The image is looked up by fingerprint, not by job name.
    const auto text = record->ImageText(job->fingerprint);
    if (!text) {
        console::Complain("duplicon-cli: the production record " + record->Where() +
                          " lacks the image of job " + name + ". No device is started.");
        return ExitUsage;
    }
    // The image goes to the engine (and a gang's workers) as a file of this
    // run's own, gone when the run ends.
    const JobImageFile file(*text);
    if (!file.Written()) {
        console::Complain("duplicon-cli: the image of job " + name + " cannot be written to " +
                          PathText(file.Path()) + ". No device is started.");
        return ExitUsage;
    }
    CheckedImage checked;
    if (const auto problem = CheckImageFile(PathText(file.Path()), &checked)) {
        console::Complain("duplicon-cli: the image of job " + name + ": " + *problem);
        return ExitUsage;
    }
    // The rows have now been through the record and a file. Comparing them with the job's
    // fingerprint here stops a changed image before any device is touched.
    if (ImageFingerprint(checked.rows) != job->fingerprint) {
        console::Complain("duplicon-cli: the image the record keeps for job " + name +
                          " does not have its fingerprint " + job->fingerprint + ". No device is started.");
        return ExitUsage;
    }
    // The job's settings become options as if typed, on a copy so that the caller's arguments stay
    // as they were. The flags get an empty value because only their presence is tested. --job
    // goes, since the job itself is passed along below.
    Args b = a;
    b.positional = {PathText(file.Path())};
    b.options.erase("--job");
    b.options["--count"] = std::to_string(job->count);
    if (!job->protect.empty()) b.options["--protect"] = job->protect;
    if (job->blankOnly) b.options["--blank-only"] = "";
    if (!job->readBack) b.options["--no-verify"] = "";
    // Naming --ports selects the gang even for a single port. The record is moved away and must
    // not be used here afterwards; the job and the image file are locals, so they last just until
    // the write returns.
    if (b.portList.size() > 1 || b.options.count("--ports")) return GangWrite(b, std::move(record), &*job);
    return WriteWith(b, std::move(record), &*job);
}
