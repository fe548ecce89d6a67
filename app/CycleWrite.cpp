// The steps of writing a destination and reading it back: finding it,
// checking EPROM pages blank, programming, writing through the scratchpad,
// the read-back, the failure rule, and the end of a copy.
#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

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
        Mode = CycleMode::Idle;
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
        Mode = CycleMode::Idle;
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
        if (FirstRefusal()) RecordDevice(Result::Refused, "type");
        Refuse("ERROR, Pucklet destination device not supported!", false);
        return;
    }
    // A job's settings hold for each of its copies, whatever the menus were
    // set to since the join.
    ApplyJobSettings();
    if (const auto notTheJobs = JobTypeRefusal()) {
        if (FirstRefusal()) RecordDevice(Result::Refused, "type", *notTheJobs);
        Refuse("ERROR, this Pucklet is " + *notTheJobs + ": nothing was written.", true, true);
        return;
    }
    PageCount = type.Pages;
    MemType = type.MemType;
    if (Pages.Last().PageNum >= PageCount) {
        if (FirstRefusal()) RecordDevice(Result::Refused, "size");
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
        return;
    }
    if (!BeginRecordRow()) {
        // Not a page goes to a device the record cannot hold.
        Mode = CycleMode::Idle;
        WriteButtonCaption = WriteCaption;
        StatusLabel.clear();
        return;
    }
    if (MemType == 2) {
        Mode = CycleMode::CheckBlank;
    } else {
        Mode = CycleMode::WritePages;
        for (int16_t i = 0; i < Pages.Count(); ++i) Pages.Row(i).Written = 0;
    }
}

void PkGenCore::StepBlankCheck() {
    PageInfo& row = Pages.Row(WriteIndex);
    const int16_t r = ops_->Empty(row.PageNum);
    if (r == 1) {
        row.Written = 0;
        ++WriteIndex;
        if (WriteIndex >= Pages.Count()) {
            Mode = CycleMode::ProgramEprom;
            WriteIndex = 0;
        }
    } else if (r == -4 || r == -3) {
        RecordDevice(Result::Refused, r == -4 ? "redirected" : "not blank");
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
    const CycleMode mode = Mode;
    // A destination that failed stays failed while it stays on the bus: it
    // is not taken up again, with a box each round. Its copy was broken off
    // part way, so its row says so with the pages it got, as a cancelled
    // one does; recorded while the mode still tells how far it came.
    if (mode != CycleMode::ReadSource) {
        refused_.insert(RomText(Rom));
        RecordDevice(Result::Interrupted, std::string("given up: ") + message);
    }
    Mode = mode == CycleMode::ReadSource ? CycleMode::ReadGivenUp : CycleMode::Idle;
    op_.MessageBeep(BeepKind::Exclamation);
    op_.WarningBox(message, g_.MsgTitle);
    if (mode == CycleMode::ProgramEprom || mode == CycleMode::CheckBlank || mode == CycleMode::ReadBack)
        Mode = CycleMode::FindDestination;
    if (Mode == CycleMode::Idle && mode != CycleMode::ReadSource) CopyFailed();
}

// Unattended, a failure that leaves the cycle idle would leave the program
// waiting for a click nobody makes: the run ends with a status that says so,
// once the message is closed. Every other failure goes back to waiting for
// the next destination, the failed one passed over until it leaves the bus.
void PkGenCore::CopyFailed() {
    if (AutoWrite && !verifyOnly_) Terminate(1);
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
    Mode = CycleMode::ReadBack;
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
        EndOfWriting();
    } else if (outcome == ReadBackOutcome::Differs) {
        LastDifference = readBack_.Difference();
        const VerifyDifference& d = *LastDifference;
        RecordDevice(Result::VerifyFailed,
                     (d.Register ? std::string("register") : "page " + std::to_string(d.Page)) + " byte " +
                         std::to_string(d.Byte),
                     DifferenceMessage(d));
        Refuse(DifferenceMessage(*LastDifference), true, true);
    } else if (outcome == ReadBackOutcome::ReadFailed) {
        FailureRule(r, "Could not read the device!");
    }
    NoDevice(r == -1);
}

void PkGenCore::EndOfWriting() {
    const bool kept = RecordDevice(verifyOnly_          ? Result::Matches
                                   : VerifyAfterWriting ? Result::Verified
                                                        : Result::Written,
                                   "");
    if (!verifyOnly_) {
        ++CopiesDone;
        copied_.insert(RomText(Rom));
    }
    op_.MessageBeep(BeepKind::Default);
    WriteButtonCaption = WriteCaption;
    StatusLabel.clear();
    Mode = CycleMode::Idle;
    if (verifyOnly_) {
        op_.InformationBox("Pucklet matches the image.", g_.MsgTitle);
        return;
    }
    if (!kept) {
        // Said already: a success the record does not hold is not claimed.
        if (AutoWrite) Terminate(1);
        return;
    }
    if (AutoWrite) {
        autoCopied_ = true;
        Terminate(0);
        return;
    }
    op_.InformationBox("Copy Complete!", g_.MsgTitle);
}
