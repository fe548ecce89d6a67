#include "bus/Driver.h"

#include <cstdlib>
#include <filesystem>

#include "bus/Platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
// The library is always named by its full path, and what it needs in turn is
// looked for beside it and in the system folder: never in the current
// directory, where anyone may have put a DLL of the same name.
void* OpenLibrary(const std::string& path, std::string& why) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(Utf8Path(path), ec);
    if (ec) full = Utf8Path(path);
    HMODULE h = LoadLibraryExW(full.c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Systems without the safe search flags refuse them as a bad parameter.
    if (!h && GetLastError() == ERROR_INVALID_PARAMETER)
        h = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h) why = "Windows error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(h);
}
void* Symbol(void* lib, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(lib), name));
}
void CloseLibrary(void* lib) {
    FreeLibrary(reinterpret_cast<HMODULE>(lib));
}
#else
void* OpenLibrary(const std::string& path, std::string& why) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        why = e ? e : "unknown error";
    }
    return h;
}
void* Symbol(void* lib, const char* name) {
    return dlsym(lib, name);
}
void CloseLibrary(void* lib) {
    dlclose(lib);
}
#endif

bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(Utf8Path(path), ec);
}

// Installed from a package, the programs are in bin/ and the stand-in is
// kept apart in lib/duplicon/; a build folder has it beside them. Windows
// installations keep every library beside the program.
std::string StandInPath(const std::string& programDir, const std::string& beside) {
#if defined(_WIN32)
    (void)programDir;
    return beside;
#else
    if (programDir.empty() || IsFile(beside)) return beside;
    const std::filesystem::path packaged =
        (std::filesystem::path(programDir) / ".." / "lib" / "duplicon" / StandInDriverName())
            .lexically_normal();
    return IsFile(packaged.string()) ? packaged.string() : beside;
#endif
}

}  // namespace

bool DriverTable::Complete() const {
#define OVFS_CHECK(ret, name, params) \
    if (!name) return false;
    OVFS_FUNCTIONS(OVFS_CHECK)
#undef OVFS_CHECK
    return true;
}

std::string InstalledDriverName() {
#if defined(_WIN32)
    return "OVFS32.DLL";
#else
    return "libovfs32.so";
#endif
}

std::string StandInDriverName() {
#if defined(_WIN32)
    return "duplicon-simbus.dll";
#elif defined(__APPLE__)
    return "libduplicon-simbus.dylib";
#else
    return "libduplicon-simbus.so";
#endif
}

namespace {

// Fills `table` from the library `lib`, opened from `path`. The load keeps
// the library open; on failure it is closed.
DriverLoad FillFrom(void* lib, const std::string& path, DriverTable& table) {
    DriverLoad load;
    load.path = path;
    DriverTable filled;
#define OVFS_RESOLVE(ret, name, params)                                                   \
    filled.name = reinterpret_cast<name##_fn>(Symbol(lib, #name));                        \
    if (!filled.name) {                                                                   \
        load.error = "The driver library " + path + " lacks the function " + #name + "."; \
        CloseLibrary(lib);                                                                \
        return load;                                                                      \
    }
    OVFS_FUNCTIONS(OVFS_RESOLVE)
#undef OVFS_RESOLVE
    table = filled;
    load.ok = true;
    load.handle = lib;
    // The stand-in says so in its version text; the name alone is enough to
    // tell, since a real driver is never called that.
    load.simulated = PathText(Utf8Path(path).filename()) == StandInDriverName();
    return load;
}

}  // namespace

DriverLoad LoadDriverFrom(const std::string& path, DriverTable& table) {
    std::string why;
    void* lib = OpenLibrary(path, why);
    if (!lib) {
        DriverLoad load;
        load.path = path;
        load.error = "Cannot load the driver library " + path + ": " + why;
        return load;
    }
    return FillFrom(lib, path, table);
}

void* DriverSymbol(const DriverLoad& load, const char* name) {
    return load.ok && load.handle ? Symbol(load.handle, name) : nullptr;
}

void UnloadDriver(DriverLoad& load) {
    if (load.handle) CloseLibrary(load.handle);
    load.handle = nullptr;
}

std::string ProgramDirectory() {
#if defined(_WIN32)
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    if (n == 0 || n >= 32768) return "";
    return PathText(std::filesystem::path(std::wstring(buf, n)).parent_path());
#else
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return exe.parent_path().string();
#endif
}

DriverLoad LoadDriver(const std::string& programDir, DriverTable& table) {
    if (const auto explicitPath = GetEnv("DUPLICON_DRIVER"); explicitPath && !explicitPath->empty()) {
        return LoadDriverFrom(*explicitPath, table);
    }
    const std::filesystem::path dir = Utf8Path(programDir);
    // An installed driver beside the program wins, then the system's library
    // folders; never the current directory.
    if (!programDir.empty()) {
        const std::string local = PathText(dir / InstalledDriverName());
        if (IsFile(local)) return LoadDriverFrom(local, table);
    }
#if defined(_WIN32)
    {
        // A 32-bit program on 64-bit Windows is shown the 32-bit system
        // folder here, where a 32-bit driver installs itself.
        const std::wstring name = Utf8Path(InstalledDriverName()).wstring();
        // Found there, it is kept open as it is: opening it again by its
        // path would run its start-up code a second time.
        HMODULE h = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (h) {
            wchar_t file[32768];
            const DWORD n = GetModuleFileNameW(h, file, 32768);
            const std::string path =
                n > 0 && n < 32768 ? PathText(std::wstring(file, n)) : InstalledDriverName();
            return FillFrom(reinterpret_cast<void*>(h), path, table);
        }
    }
#else
    {
        // The system's search decides whether there is one; found, it is
        // kept open as it is: closing and opening it again would run its
        // start-up code twice.
        std::string why;
        if (void* lib = OpenLibrary(InstalledDriverName(), why))
            return FillFrom(lib, InstalledDriverName(), table);
    }
#endif
    const std::string standIn =
        programDir.empty() ? StandInDriverName() : PathText(dir / StandInDriverName());
    DriverLoad load = LoadDriverFrom(StandInPath(programDir, standIn), table);
    if (load.ok) load.simulated = true;
    return load;
}
