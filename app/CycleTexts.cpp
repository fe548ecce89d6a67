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
        // Between its messages a refused device is still there: the label
        // must not read as if nothing were connected.
        if (!unsuitable_.empty())
            return "The Pucklet on the bus cannot take this image: take it off and connect another (" +
                   Copies(CopiesDone) + " done)";
        return "Connect a blank destination Pucklet (" + Copies(CopiesDone) + " done)";
    }
    if (mode == CycleMode::Idle && CopiesDone > 0 && WriteButtonCaption == WriteCaption)
        return Copies(CopiesDone) + " done: press Write Destination Pucklet again";
    return StatusLabel;
}

std::string PkGenCore::SourceStatusLabel() {
    if (Terminated()) return "";
    const CycleMode mode = Mode == CycleMode::VerifyPort ? ModeAfterPort : Mode;
    if (mode == CycleMode::FindSource && !unsuitable_.empty())
        return "The Pucklet on the bus has no memory that can be copied: take it off and connect the source "
               "Pucklet";
    if (mode == CycleMode::FindSource) return "Connect the source Pucklet";
    if (mode == CycleMode::ReadSource) return "Reading the source Pucklet";
    if (mode == CycleMode::Idle && ReadButtonCaption != CancelReadCaption && !Pages.Empty()) {
        // Not ready where writing it would be refused.
        if (ExpectedImageRefusal())
            return ParseExpectedFingerprint(ExpectedImage)
                       ? "Not the expected image: it will not be written"
                       : "Mend the Expected image on the Setup tab: it is not a fingerprint";
        return "Image ready: copy it on the Destination tab";
    }
    return "";
}
