// A window on the line works one of its jobs as `duplicon-cli write --job`
// does: the image and the settings are the job's, and each destination is
// claimed from the job before its first page.
#include <filesystem>

#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "record/JobImageFile.h"
#include "record/Record.h"
#include "record/SqliteRecord.h"
#include "store/CopyImageFile.h"

namespace {

// The loader's words kept, not shown: the join says what went wrong itself.
class QuietOperator : public Operator {
public:
    // The first complaint heard, empty while there is none. JoinJob takes any text here as a
    // failed load, even when the loader itself reports success.
    std::string said;
    void MessageBeep(BeepKind) override {}
    void PlainMessage(const std::string& text) override { Keep(text); }
    void WarningBox(const std::string& text, const std::string&) override { Keep(text); }
    // Dropped, not kept: a mere notice in `said` would make JoinJob refuse a good image.
    void InformationBox(const std::string&, const std::string&) override {}
    void ErrorBox(const std::string& text, const std::string&) override { Keep(text); }
    // Questions get the answer no and file dialogs no name, so a load through this operator never
    // waits for anyone.
    bool RetryCancelBox(const std::string&, const std::string&) override { return false; }
    bool QuestionBox(const std::string&, const std::string&) override { return false; }
    void ShowPortDialog(PortForm&) override {}
    std::optional<std::string> AskSaveFileName(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> AskOpenFileName(const FileDialogOptions&) override { return std::nullopt; }
    void Quit(int) override {}

private:
    // The first message wins; later ones are often only its consequences.
    void Keep(const std::string& text) {
        if (said.empty()) said = text;
    }
};

// The cast to unsigned char matters: toupper is undefined for a negative char, which a byte above
// 127 can be.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Takes off trailing spaces only; a name of nothing but spaces becomes empty.
std::string TrimmedName(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// "START-END", pages 0 to 255; nullopt for anything else.
std::optional<std::pair<int, int>> ProtectRange(const std::string& text) {
    const auto dash = text.find('-');
    // Each side needs one to three digits, which also keeps the sums below far from overflow.
    // "0-15" has its dash at 1 and passes; "-15", "15-" and "1234-5" do not.
    if (dash == std::string::npos || dash == 0 || dash + 1 == text.size() || dash > 3 ||
        text.size() - dash > 4)
        return std::nullopt;
    int values[2] = {0, 0};
    const std::string parts[2] = {text.substr(0, dash), text.substr(dash + 1)};
    for (int i = 0; i < 2; ++i)
        for (char c : parts[i]) {
            // A second dash ends here too: "1-2-3" splits into "1" and "2-3".
            if (c < '0' || c > '9') return std::nullopt;
            values[i] = values[i] * 10 + (c - '0');
        }
    // With the start no greater than the end, testing the end against 255 bounds both. "5-5" is a
    // range of one page; "20-10" is refused.
    if (values[0] > values[1] || values[1] > 255) return std::nullopt;
    return std::pair{values[0], values[1]};
}

}  // namespace

// Returns an empty text once joined, otherwise the reason for the operator. Every check up to the
// trial load comes before anything of the window is changed, so a refusal there leaves its image
// and settings as they were.
std::string PkGenCore::JoinJob(const std::string& name) {
    if (!record_) return "The production record could not be opened; the reason was given at the start.";
    if (Mode != CycleMode::Idle) return "A job is joined while nothing is being read or written.";
    const auto job = record_->FindJob(name);
    // No job comes back both when the name is unknown and when the record is out of reach; Away()
    // tells the two apart.
    if (!job)
        return record_->Away().empty()
                   ? "The production record " + record_->Where() + " has no job named " + name + "."
                   : "The production record " + record_->Where() + " cannot be reached.";
    if (job->closed) return "Job " + name + " is closed.";
    // Refused here because ApplyJobSettings takes a text it cannot parse for no protection at all,
    // and the copies would go out unprotected.
    if (!job->protect.empty() && !ProtectRange(job->protect))
        return "Job " + name + " protects EPROM pages \"" + job->protect + "\", which is no range of pages.";
    const auto text = record_->ImageText(job->fingerprint);
    if (!text) return "The production record " + record_->Where() + " lacks the image of job " + name + ".";
    // Checked before it is loaded: an image that is not the job's never
    // takes the place of the one in hand.
    {
        // The trial load fills these local rows, not Pages.
        PageList rows;
        int16_t pageCount = 0;
        QuietOperator quiet;
        ImageLoadTarget target{rows, pageCount, quiet, {}};
        const bool loaded = LoadPuckletText(*text, target);
        if (!loaded || target.badLine > 0 || !quiet.said.empty())
            return "The image the record keeps for job " + name + " cannot be loaded" +
                   (quiet.said.empty() ? std::string(".") : ": " + quiet.said);
        // Computed from the rows as loaded, so it covers what would be written and not merely the
        // stored text.
        if (ImageFingerprint(rows) != job->fingerprint)
            return "The image the record keeps for job " + name + " does not have its fingerprint " +
                   job->fingerprint + ".";
    }
    // Declared outside the block so that the result outlives the temporary file.
    bool loaded = false;
    {
        // Gone as soon as it is loaded.
        const JobImageFile file(*text);
        if (!file.Written())
            return "The image of job " + name + " cannot be written to " + PathText(file.Path()) + ".";
        loaded = LoadFile(PathText(file.Path()));
    }
    if (!loaded) return "The image of job " + name + " cannot be loaded.";
    ops_->ReCalPackets();
    if (!Pages.Empty()) {
        Pages.SetItemIndex(0);
        Grid.DisplayPageItem(Pages, 0);
    }
    // The job's rows name its image as the job was opened with it.
    imagePath_ = job->image;
    NewImage(PathText(Utf8Path(job->image).filename()) + " (job " + name + ")");
    // The operator's own choices are saved before ApplyJobSettings overwrites them; LeaveJob puts
    // them back.
    ownVerify_ = VerifyAfterWriting;
    ownBlankOnly_ = WriteBlankOnly;
    // Set before the two calls below, which both return at once without a job.
    job_ = *job;
    ApplyJobSettings();
    ReadJobCounts();
    return "";
}

void PkGenCore::ApplyJobSettings() {
    if (!job_) return;
    WriteBlankOnly = job_->blankOnly;
    VerifyAfterWriting = job_->readBack;
    const auto range = ProtectRange(job_->protect);
    // An empty text has no dash and gives no range, which turns protection off. "16-31" turns it
    // on with start 16 and end 31.
    if (!range) {
        Setup.WPRadioClick(0);
        return;
    }
    Setup.WPRadioClick(1);
    Setup.SetWPStartSpin(range->first);
    Setup.SetWPEndSpin(range->second);
}

void PkGenCore::LeaveJob() {
    // Without a job the saved values mean nothing, and restoring them would overwrite the
    // operator's present choices.
    if (job_) {
        VerifyAfterWriting = ownVerify_;
        WriteBlankOnly = ownBlankOnly_;
    }
    job_.reset();
    jobLabel_.clear();
}

// Empty also when there is no record at all, so an empty answer does not prove that one is open.
std::string PkGenCore::RecordAway() const {
    return record_ ? record_->Away() : "";
}

void PkGenCore::ReadJobCounts() {
    if (!job_ || !record_) return;
    const auto status = record_->StatusOf(job_->name);
    // Away, the last count stands: the line goes on without us.
    if (!status) {
        if (jobLabel_.empty()) jobLabel_ = "Job " + job_->name;
        return;
    }
    int64_t here = 0;
    const std::string station = HostName();
    // The counts are kept by station and port; this adds up all ports of this station. Ports with
    // 3 and 4 made give 7 here.
    for (const auto& [where, counts] : status->byPort)
        if (where.first == station) here += counts.made;
    jobLabel_ = "Job " + job_->name + ": " + std::to_string(status->total.made) + " of " +
                std::to_string(status->job.count) + " made on the line, " + std::to_string(here) + " here" +
                (status->job.closed ? " (closed)" : "");
}

// Returns nullopt when the device fits or the job names no type, otherwise the end of a sentence
// for the caller to complete.
std::optional<std::string> PkGenCore::JobTypeRefusal() const {
    if (!job_ || job_->deviceType.empty()) return std::nullopt;
    // Only the catalog's name is trimmed and put in capitals; the job's type is compared as
    // stored.
    if (Upper(TrimmedName(Catalog.Lookup(Rom[0]).Name)) == job_->deviceType) return std::nullopt;
    return "not the device type job " + job_->name + " requires (" + job_->deviceType + ")";
}

// Needs both a record and a job, since neither is tested here. True means the copy is granted and
// recordRow_ names its row; on false the operator has been told why and the device must not be
// written.
bool PkGenCore::ClaimRecordRow(const RunContext& run, const DeviceRecord& d) {
    std::string uid;
    const ClaimAnswer answer = record_->Claim(run, d, job_->name, uid);
    ReadSessionRows();
    if (answer == ClaimAnswer::Granted) {
        recordRow_ = uid;
        return true;
    }
    std::string why;
    switch (answer) {
        case ClaimAnswer::Full:
            why = "Job " + job_->name + " has all its " + std::to_string(job_->count) + " copies.";
            break;
        case ClaimAnswer::Closed:
            why = "Job " + job_->name + " was closed.";
            break;
        case ClaimAnswer::Away:
            why = "No device is started for job " + job_->name +
                  " until the line's production record can be reached again.";
            break;
        case ClaimAnswer::NoJob:
            why = "Job " + job_->name + " is gone from the production record " + record_->Where() + ".";
            break;
        case ClaimAnswer::Failed:
        // Granted has already returned above; its label only completes the switch.
        case ClaimAnswer::Granted:
            why = record_->Error();
            break;
    }
    // A refusal can mean that the job moved on elsewhere, so the label is brought up to date
    // before the operator reads the message.
    ReadJobCounts();
    op_.MessageBeep(BeepKind::Exclamation);
    op_.ErrorBox(why + "\n\nNothing was written to " + d.rom + ".", g_.MsgTitle);
    return false;
}
