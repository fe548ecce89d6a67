/* Which threads a 32-bit test program starts, and from where: linked into a
 * copy of the program, it patches the program's imports of _beginthreadex
 * and CreateThread to print, at each start, the thread's start address and
 * every code address found on the starting stack (a scan, not a frame walk:
 * Qt and the C++ runtime keep no frame pointers). Resolve them against the
 * program's symbols, nearest below:
 *   i686-w64-mingw32-gcc -O1 -c scripts/wine32-thread-hook.c -o hook.o
 *   (the link line of ui_tests.exe from `ninja -t commands`, with hook.o
 *    added and another -o)
 *   scripts/wine32-run.sh ui_tests-hooked.exe --gtest_filter=... 2>&1 | grep THREADSTART
 *   i686-w64-mingw32-nm -n -C ui_tests-hooked.exe   # the symbols, by address
 * This is how the Bench window's folder watcher thread (Qt's Windows engine)
 * and GoogleTest's thread-exit watcher were found; see docs/windows.md. */
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>
typedef unsigned(__stdcall* Start)(void*);
typedef uintptr_t(__cdecl* BeginFn)(void*, unsigned, Start, void*, unsigned, unsigned*);
typedef HANDLE(WINAPI* CreateFn)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
static BeginFn realBegin;
static CreateFn realCreate;
static uintptr_t textLo, textHi;

static void Report(const char* how, void* start, void* arg) {
    uintptr_t* sp = (uintptr_t*)__builtin_frame_address(0);
    fprintf(stderr, "THREADSTART %s thread=%lu start=%p arg=%p stack:", how, GetCurrentThreadId(), start, arg);
    for (int i = 0; i < 2048; ++i) {
        uintptr_t v = sp[i];
        if (v >= textLo && v < textHi) fprintf(stderr, " %08lx", (unsigned long)v);
    }
    fprintf(stderr, "\n");
    fflush(stderr);
}
static uintptr_t __cdecl HookBegin(void* s, unsigned st, Start f, void* a, unsigned fl, unsigned* id) {
    Report("_beginthreadex", (void*)f, a);
    return realBegin(s, st, f, a, fl, id);
}
static HANDLE WINAPI HookCreate(LPSECURITY_ATTRIBUTES s, SIZE_T st, LPTHREAD_START_ROUTINE f, LPVOID a, DWORD fl, LPDWORD id) {
    Report("CreateThread", (void*)f, a);
    return realCreate(s, st, f, a, fl, id);
}
static void Patch(void** slot, void* to) {
    DWORD old;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = to;
    VirtualProtect(slot, sizeof *slot, old, &old);
}
__attribute__((constructor)) static void Install(void) {
    BYTE* base = (BYTE*)GetModuleHandleW(NULL);
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    IMAGE_SECTION_HEADER* sec = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i)
        if (memcmp(sec[i].Name, ".text", 5) == 0) {
            textLo = (uintptr_t)base + sec[i].VirtualAddress;
            textHi = textLo + sec[i].Misc.VirtualSize;
        }
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name; ++d) {
        IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* n = (const char*)((IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
            if (strcmp(n, "_beginthreadex") == 0) { realBegin = (BeginFn)slots->u1.Function; Patch((void**)&slots->u1.Function, (void*)HookBegin); }
            if (strcmp(n, "CreateThread") == 0) { realCreate = (CreateFn)slots->u1.Function; Patch((void**)&slots->u1.Function, (void*)HookCreate); }
        }
    }
    fprintf(stderr, "THREADHOOK text %08lx-%08lx begin=%p create=%p\n", (unsigned long)textLo, (unsigned long)textHi, (void*)realBegin, (void*)realCreate);
}
