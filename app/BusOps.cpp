#include "app/BusOps.h"

#include "app/PkGenCore.h"
#include "read/Packets.h"
#include "store/CopyImageFile.h"
#include "write/AppRegWriter.h"
#include "write/EpromProgrammer.h"
#include "write/PageWriter.h"

bool BusOps::PortStep() {
    return core_.Port.PortStep();
}

std::string BusOps::PortText() {
    return core_.Port.PortText;
}

FindOutcome BusOps::FindPart(const std::string& required) {
    return ::FindPart(g_, core_.Rom, required, op_, [this](bool on) { core_.IdleTimerEnabled = on; });
}

int16_t BusOps::ReadMemory() {
    const ReaderInputs in{core_.MemType,           core_.ReadPageCount,   core_.Setup.CopyAll,
                          core_.Setup.StartSpin(), core_.Setup.EndSpin(), core_.Rom,
                          core_.CarefulSourceRead};
    return core_.Reader.ReadMemory(g_, core_.Pages, in, [this](int16_t) {
        if (core_.Grid.ShownPage == -1) core_.Grid.DisplayPageItem(core_.Pages, 0);
    });
}

void BusOps::ReCalPackets() {
    ::ReCalPackets(core_.Pages, core_.PageCount);
}

int16_t BusOps::WritePage(int16_t page, const unsigned char* data, int16_t length) {
    return ::WritePage(g_, core_.MemType, page, data, length);
}

int16_t BusOps::WriteApplicationReg(const unsigned char* data) {
    return ::WriteApplicationReg(g_, data);
}

int16_t BusOps::LockApplicationReg() {
    return ::LockApplicationReg(g_);
}

int16_t BusOps::Empty(int16_t page) {
    return ::Empty(g_, page);
}

int16_t BusOps::ProgramPage(int16_t row) {
    const ProtectChoice protect{core_.Setup.ProtectAll, core_.Setup.WPStartSpin(), core_.Setup.WPEndSpin()};
    return ::ProgramPage(g_, core_.Pages.Row(row), core_.PageCount, protect, core_.StatusLabel);
}

int16_t BusOps::ReadBack(PageInfo& info) {
    // The destination found, with its own type and size, read as a source is.
    const ReaderInputs in{core_.MemType, core_.PageCount, true, 0, 0, core_.Rom};
    return core_.Reader.ReadPage(g_, info, in);
}

bool BusOps::LoadPuckletFileMap(const std::string& path, std::string& sourceRom) {
    ImageLoadTarget target{core_.Pages, core_.PageCount, op_, [this] { core_.RowsReplaced(); }};
    const bool loaded = ::LoadPuckletFileMap(path, target);
    core_.LoadUnreadable = target.unreadable;
    core_.LoadHeldNoPage = !loaded && !target.unreadable && target.badLine == 0;
    sourceRom = target.sourceRom.value_or("");
    return loaded;
}
