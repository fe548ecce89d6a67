// The C interface of the Ovrik bus driver library (OVFS32).
//
// This is the whole contract between Duplicon and the bus: fourteen functions,
// looked up by name in whatever driver library is loaded. The argument and
// result types are fixed by the driver and must not drift: a session handle is
// 32-bit signed, every other plain argument and result is 16-bit signed.
// On Windows the library uses the stdcall convention.
#ifndef DUPLICON_BUS_OVFS32_H
#define DUPLICON_BUS_OVFS32_H

#include <stdint.h>

#if defined(_WIN32)
#define OVFS_CALL __stdcall
#else
#define OVFS_CALL
#endif

#if defined(_WIN32)
// A .def file names the exports: dllexport would add the decorated 32-bit
// stdcall names (Get_Version@4) that no caller asks for.
#define OVFS_EXPORT
#else
#define OVFS_EXPORT __attribute__((visibility("default")))
#endif

// Size of the driver's state buffer; it holds the current device and the
// search position between sessions.
#define OVFS_STATE_SIZE 5124
// Size of every text buffer handed to the driver.
#define OVFS_TEXT_SIZE 201

// X(result type, name, parameter list) for each of the fourteen functions.
// The loader, the function table and the stand-in driver are all generated
// from this one list so they cannot disagree.
// clang-format off
#define OVFS_FUNCTIONS(X)                                                                    \
    X(int16_t, Get_Version, (char* text))                                                    \
    X(int16_t, OvGetTypeVersion, (int16_t portType, char* text))                             \
    X(int32_t, OvExtendedStartSession, (int16_t portNum, int16_t portType, void* options))   \
    X(int16_t, OvEndSession, (int32_t session))                                              \
    X(int16_t, OvSetup, (int32_t session))                                                   \
    X(int16_t, OvTouchReset, (int32_t session))                                              \
    X(int16_t, OvTouchByte, (int32_t session, int16_t sendByte))                             \
    X(int16_t, OvBlockStream, (int32_t session, unsigned char* buffer, int16_t count))       \
    X(int16_t, OvNext, (int32_t session, void* state))                                       \
    X(int16_t, OvRom, (int32_t session, void* state, int16_t* rom))                          \
    X(int16_t, OvAccess, (int32_t session, void* state))                                     \
    X(int16_t, OvStrongAccess, (int32_t session, void* state))                               \
    X(int16_t, OvExtendedReadPage,                                                           \
      (int32_t session, void* state, int16_t page, unsigned char* buffer, int16_t options))  \
    X(int16_t, OvProgramByte, (int32_t session, void* state, int16_t value, int16_t address, \
                               int16_t area, int16_t* work, int16_t statusFlag))
// clang-format on

#ifdef __cplusplus
extern "C" {
#endif

#define OVFS_DECLARE(ret, name, params) typedef ret(OVFS_CALL* name##_fn) params;
OVFS_FUNCTIONS(OVFS_DECLARE)
#undef OVFS_DECLARE

#ifdef __cplusplus
}
#endif

#endif
