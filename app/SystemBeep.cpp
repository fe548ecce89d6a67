/*
 * Turns a beep kind into the number of a Windows sound and plays it there; on other systems the
 * number is still available, but playing reports false.
 */
#include "app/SystemBeep.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {
// Windows' own values, spelled out so every system agrees on them.
constexpr uint32_t kOk = 0x00;
constexpr uint32_t kIconError = 0x10;
constexpr uint32_t kIconWarning = 0x30;
}  // namespace

uint32_t MessageBeepType(BeepKind kind) {
    switch (kind) {
        case BeepKind::Exclamation:
            return kIconWarning;
        case BeepKind::Error:
            return kIconError;
        case BeepKind::Default:
            break;
    }
    return kOk;
}

#if defined(_WIN32)
// Stops a Windows build if the numbers spelled out above ever differ from the system header's.
static_assert(kOk == MB_OK && kIconError == MB_ICONERROR && kIconWarning == MB_ICONWARNING);

bool SystemBeep(BeepKind kind) {
    return ::MessageBeep(MessageBeepType(kind)) != 0;
}
#else
bool SystemBeep(BeepKind) {
    return false;
}
#endif
