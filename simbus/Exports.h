// The fourteen driver functions as the stand-in library exports them. Tests
// that link the simulated bus statically take their addresses from here.
#pragma once

#include "bus/ovfs32.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SIMBUS_DECLARE_EXPORT(ret, name, params) OVFS_EXPORT ret OVFS_CALL name params;
OVFS_FUNCTIONS(SIMBUS_DECLARE_EXPORT)
#undef SIMBUS_DECLARE_EXPORT

#ifdef __cplusplus
}
#endif
