// The guidance the status labels show where the cycle leaves them empty.
#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
#include "app/PkGenCore.h"
#include "bus/Platform.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"

namespace {
std::string Copies(int n) {
    return std::to_string(n) + (n == 1 ? " copy" : " copies");
}
}  // namespace

// Guidance fills the label only where the cycle leaves it empty, so every
// message of the cycle reads as it always has.
std::string PkGenCore::ShownStatusLabel() const {
    if (!StatusLabel.empty() || Terminated()) return StatusLabel;
    const CycleMode mode = Mode == CycleMode::VerifyPort ? ModeAfterPort : Mode;
    if (mode == CycleMode::FindDestination) {
        if (verifyOnly_) return "Connect the Pucklet to compare with the image";
        return "Connect a blank destination Pucklet (" + Copies(CopiesDone) + " done)";
    }
    if (mode == CycleMode::Idle && CopiesDone > 0 && WriteButtonCaption == WriteCaption)
        return Copies(CopiesDone) + " done: press Write Destination Pucklet again";
    return StatusLabel;
}

std::string PkGenCore::SourceStatusLabel() const {
    if (Terminated()) return "";
    const CycleMode mode = Mode == CycleMode::VerifyPort ? ModeAfterPort : Mode;
    if (mode == CycleMode::FindSource) return "Connect the source Pucklet";
    if (mode == CycleMode::ReadSource) return "Reading the source Pucklet";
    if (mode == CycleMode::Idle && ReadButtonCaption != CancelReadCaption && !Pages.Empty())
        return "Image ready: copy it on the Destination tab";
    return "";
}
