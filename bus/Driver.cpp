#include "bus/Driver.h"

#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
void* OpenLibrary(const std::string& path, std::string& why) {
    HMODULE h = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
    return std::filesystem::is_regular_file(path, ec);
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

DriverLoad LoadDriverFrom(const std::string& path, DriverTable& table) {
    DriverLoad load;
    load.path = path;
    std::string why;
    void* lib = OpenLibrary(path, why);
    if (!lib) {
        load.error = "Cannot load the driver library " + path + ": " + why;
        return load;
    }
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
    load.simulated = std::filesystem::path(path).filename().string() == StandInDriverName();
    return load;
}

std::string ProgramDirectory() {
#if defined(_WIN32)
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n == 0 || n == MAX_PATH) return "";
    return std::filesystem::path(std::string(buf, n)).parent_path().string();
#else
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return exe.parent_path().string();
#endif
}

DriverLoad LoadDriver(const std::string& programDir, DriverTable& table) {
    if (const char* explicitPath = std::getenv("DUPLICON_DRIVER"); explicitPath && *explicitPath) {
        return LoadDriverFrom(explicitPath, table);
    }
    const std::filesystem::path dir(programDir);
    // An installed driver beside the program wins, then the system's library
    // folders. A bare name never searches the current directory on either
    // platform's loader as called here (Windows: SetDllDirectory("") below).
    if (!programDir.empty()) {
        const std::string local = (dir / InstalledDriverName()).string();
        if (IsFile(local)) return LoadDriverFrom(local, table);
    }
#if defined(_WIN32)
    SetDllDirectoryA("");
    {
        HMODULE h = LoadLibraryExA(InstalledDriverName().c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (h) {
            FreeLibrary(h);
            char sys[MAX_PATH];
            UINT n = GetSystemDirectoryA(sys, MAX_PATH);
            if (n > 0 && n < MAX_PATH) {
                return LoadDriverFrom((std::filesystem::path(sys) / InstalledDriverName()).string(), table);
            }
        }
    }
#else
    {
        std::string why;
        void* probe = OpenLibrary(InstalledDriverName(), why);
        if (probe) {
            CloseLibrary(probe);
            return LoadDriverFrom(InstalledDriverName(), table);
        }
    }
#endif
    const std::string standIn =
        programDir.empty() ? StandInDriverName() : (dir / StandInDriverName()).string();
    DriverLoad load = LoadDriverFrom(standIn, table);
    if (load.ok) load.simulated = true;
    return load;
}
