// The guidance the status labels show where the cycle leaves them empty.
#include "app/PkGenCore.h"

#include <cctype>
#include <filesystem>

#include "app/BusOps.h"
#include "app/DialogFolder.h"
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
    const int16_t mode = Mode == 5 ? ModeAfterPort : Mode;
    if (mode == 6) {
        if (verifyOnly_) return "Connect the Pucklet to compare with the image";
        return "Connect a blank destination Pucklet (" + Copies(CopiesDone) + " done)";
    }
    if (mode == 0 && CopiesDone > 0 && WriteButtonCaption == WriteCaption)
        return Copies(CopiesDone) + " done: press Write Destination Pucklet again";
    return StatusLabel;
}

std::string PkGenCore::SourceStatusLabel() const {
    if (Terminated()) return "";
    const int16_t mode = Mode == 5 ? ModeAfterPort : Mode;
    if (mode == 1) return "Connect the source Pucklet";
    if (mode == 2) return "Reading the source Pucklet";
    if (mode == 0 && ReadButtonCaption != CancelReadCaption && !Pages.Empty())
        return "Image ready: copy it on the Destination tab";
    return "";
}
