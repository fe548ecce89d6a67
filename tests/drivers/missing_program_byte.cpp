// A driver library that lacks one of the fourteen functions, so the loader's
// refusal can be seen.
#include "bus/ovfs32.h"

extern "C" {
// Expands to a prototype with no body, so a listed function that gets no definition below is
// simply not in the built library; nothing here calls it, so nothing needs it at link time.
#define DEFINE_BUT_PROGRAM_BYTE(ret, name, params) OVFS_EXPORT ret OVFS_CALL name params;
// With C linkage, a definition below whose return type or parameters differ from the list's
// conflicts with its prototype and stops the build.
OVFS_FUNCTIONS(DEFINE_BUT_PROGRAM_BYTE)
#undef DEFINE_BUT_PROGRAM_BYTE

OVFS_EXPORT int16_t OVFS_CALL Get_Version(char* text) {
    // Ends the text at once, so a caller reads an empty string, not leftover buffer bytes.
    text[0] = 0;
    return 1;
}
OVFS_EXPORT int16_t OVFS_CALL OvGetTypeVersion(int16_t, char* text) {
    text[0] = 0;
    return 0;
}
OVFS_EXPORT int32_t OVFS_CALL OvExtendedStartSession(int16_t, int16_t, void*) {
    return 0;
}
OVFS_EXPORT int16_t OVFS_CALL OvEndSession(int32_t) {
    return 0;
}
OVFS_EXPORT int16_t OVFS_CALL OvSetup(int32_t) {
    return 0;
}
OVFS_EXPORT int16_t OVFS_CALL OvTouchReset(int32_t) {
    return 3;
}
OVFS_EXPORT int16_t OVFS_CALL OvTouchByte(int32_t, int16_t) {
    return -1;
}
OVFS_EXPORT int16_t OVFS_CALL OvBlockStream(int32_t, unsigned char*, int16_t) {
    return 0;
}
OVFS_EXPORT int16_t OVFS_CALL OvNext(int32_t, void*) {
    return 0;
}
OVFS_EXPORT int16_t OVFS_CALL OvRom(int32_t, void*, int16_t*) {
    return 0;
}
OVFS_EXPORT int16_t OVFS_CALL OvAccess(int32_t, void*) {
    return 0;
}
OVFS_EXPORT int16_t OVFS_CALL OvStrongAccess(int32_t, void*) {
    return 0;
}
// Leaves the caller's buffer untouched.
OVFS_EXPORT int16_t OVFS_CALL OvExtendedReadPage(int32_t, void*, int16_t, unsigned char*, int16_t) {
    return 0;
}
}
