// The steps of reading a source: finding it, reading it page by page, and
// letting go of an image in hand.
#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "record/Record.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

void PkGenCore::StepFindSource() {
    if (!Acceptable(ops_->FindPart(""), false)) return;
    const InfoType& type = Catalog.Lookup(Rom[0]);
    if (type.MemType == 0 || type.MemType == 5) {
        Refuse("ERROR, Pucklet type does not have memory or is unknown, choose another!", false);
        return;
    }
    PageCount = type.Pages;
    MemType = type.MemType;
    ReadPageCount = type.Pages;
    Mode = CycleMode::ReadSource;
}

void PkGenCore::StepRead() {
    const int16_t r = ops_->ReadMemory();
    if (r == 4) {
        ops_->ReCalPackets();
        Pages.SetItemIndex(0);
        Grid.DisplayPageItem(Pages, Pages.ItemIndex());
        ReadButtonCaption = ReadCaption;
        TypeLabel = "Pucklet Type: " + Catalog.Lookup(Rom[0]).Name;
        ROMLabel = "ROM: " + RomText(Rom);
        SourceRom = RomText(Rom);
        NewImage("read from ROM " + SourceRom);
        if (record_) {
            // The record knows the master, and keeps its image, before any
            // write could meet it.
            RunContext run = RecordContext();
            run.command = "read";
            run.port = std::to_string(g_.PortType) + ":" + std::to_string(g_.PortNum);
            DeviceRecord d;
            d.rom = SourceRom;
            d.type = Catalog.Lookup(Rom[0]).Name;
            while (!d.type.empty() && d.type.back() == ' ') d.type.pop_back();
            d.pagesTotal = Pages.Count();
            d.result = Result::Read;
            d.verification = "not-run";
            if (!record_->KeepImage(run.fingerprint, ImageFileTextWithSource(Pages, SourceRom), SourceRom) ||
                !record_->Add(run, d))
                op_.ErrorBox(record_->Error() + "\n\nThe source " + SourceRom + " is not in the record.",
                             g_.MsgTitle);
        }
        Mode = CycleMode::Idle;
        op_.MessageBeep(BeepKind::Default);
    } else if (r != 2) {
        FailureRule(r, "Could not read the device!");
    }
    NoDevice(r == -1);
}

void PkGenCore::ClearSource() {
    CopiesDone = 0;
    Pages.Clear();
    SourceRom.clear();
    ImageName.clear();
    imagePath_.clear();
    copied_.clear();
    // A fresh read must start a fresh record: an unfinished one would carry
    // the previous device's page number and kind into the new image.
    Reader.Reset();
    ROMLabel.clear();
    TypeLabel.clear();
    // Show the first page of the next read as soon as it is stored.
    Grid.ShownPage = -1;
}
