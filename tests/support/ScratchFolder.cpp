/*
 * Builds a folder path from a cleaned name, the process id and a counter, then empties and creates
 * it.
 */
#include "support/ScratchFolder.h"

#include <atomic>
#include <cctype>

#if defined(_WIN32)
#include <process.h>
#define DUPLICON_GETPID _getpid
#else
#include <unistd.h>
#define DUPLICON_GETPID ::getpid
#endif

std::filesystem::path ScratchFolder(const std::string& name) {
    static std::atomic<int> counter{0};
    std::string clean = name;
    for (auto& c : clean)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("duplicon-" + clean + "-" + std::to_string(DUPLICON_GETPID()) + "-" + std::to_string(counter++));
    // A run that ended earlier may have had the same process id and left files under this name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
