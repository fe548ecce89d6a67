// The steps of reading a source: finding it, reading it page by page, and
// letting go of an image in hand.
#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Platform.h"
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
