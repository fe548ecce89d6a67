#include "app/DialogFolder.h"

#include <filesystem>

#include "bus/Platform.h"
#include "store/FilePlatform.h"

bool FolderTakesFiles(const std::string& folder) {
    // Asked, not tried: a file made there, even for a moment, could be taken
    // up by whatever watches the program's folder.
    return !folder.empty() && fileio::FolderTakesFiles(Utf8Path(folder));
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
