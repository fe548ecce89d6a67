// The window's side of writing on several ports at once: when a gang may
// start, and what its workers are told. The workers are duplicon-cli
// processes (see app/GangBoard.h); this cycle makes no bus call while they
// run, since it only starts one from a standing cycle.
#include "app/PkGenCore.h"
#include "bus/Discovery.h"
#include "store/AtomicFile.h"
#include "store/SourceRom.h"

std::optional<std::string> PkGenCore::GangRefusal() {
    if (Pages.Empty()) return "There is no image to copy: read a source Pucklet or open an image file first.";
    // The window's gang begins its rows without a claim.
    if (job_)
        return "The window's gang does not work a job: leave job " + job_->name +
               " first, or run duplicon-cli write --job " + job_->name + " --ports ... for a gang on it.";
    // A port in use by this window's own cycle would be shared with a worker.
    if (Mode != CycleMode::Idle || !FileButtonsEnabled())
        return "The window is reading, writing or waiting for a device: cancel that first, then start the "
               "gang.";
    return ExpectedImageRefusal();
}

std::vector<std::string> PkGenCore::GangWorkerOptions() {
    std::vector<std::string> options{"--pace", "--wait", "0", "--expect", Fingerprint()};
    if (!VerifyAfterWriting) options.push_back("--no-verify");
    if (WriteBlankOnly) options.push_back("--blank-only");
    if (Setup.WPRadio == 1) {
        options.push_back("--protect");
        options.push_back(std::to_string(Setup.WPStartSpin()) + "-" + std::to_string(Setup.WPEndSpin()));
    }
    if (const std::string rom = TrimControls(Setup.RequiredSN); !rom.empty()) {
        options.push_back("--serial");
        options.push_back(rom);
    }
    return options;
}

bool PkGenCore::WriteGangImage(const std::string& path, std::string& error) {
    return WriteFileAtomically(path, ImageFileTextWithSource(Pages, SourceRom), error);
}
