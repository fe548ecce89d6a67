#include "app/DialogFolder.h"

#include <atomic>
#include <filesystem>

#include "bus/Platform.h"
#include "store/FilePlatform.h"

bool FolderTakesFiles(const std::string& folder) {
    if (folder.empty()) return false;
    static std::atomic<unsigned> serial{0};
    std::error_code ec;
    const auto probe = Utf8Path(folder) / (".duplicon-probe-" + std::to_string(serial++));
    int fd = -1;
    if (fileio::CreateNew(probe, fd) != 0) return false;
    fileio::Close(fd);
    std::filesystem::remove(probe, ec);
    return true;
}

std::string DialogFolder(const std::string& kept, const std::string& programFolder,
                         const std::string& documentsFolder) {
    std::error_code ec;
    if (!kept.empty() && std::filesystem::is_directory(Utf8Path(kept), ec)) return kept;
    if (FolderTakesFiles(programFolder)) return programFolder;
    return documentsFolder.empty() ? programFolder : documentsFolder;
}

std::string FolderOf(const std::string& file) {
    return PathText(Utf8Path(file).parent_path());
}
