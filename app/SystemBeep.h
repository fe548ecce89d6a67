// The system's sounds for the beeps the operator hears: the default sound
// before type messages and on success, the exclamation before warnings, the
// error sound before port failures.
#pragma once

#include <cstdint>

#include "base/Operator.h"

// The sound type MessageBeep takes for `kind` (MB_OK, MB_ICONWARNING,
// MB_ICONERROR), the same numbers on every system.
uint32_t MessageBeepType(BeepKind kind);

// Plays the kind's system sound on Windows. False where the system has no
// such sounds or would not play it: the caller beeps its own way then.
bool SystemBeep(BeepKind kind);
