// Where the file dialogs open: the folder last used, kept per user. At a
// first start, the program's own folder only where files can be made in it
// (an installed program's folder is not the operator's), else the user's
// documents folder.
#pragma once

#include <string>

// The folder to open in. `kept` is the folder last used ("" for none);
// one that no longer exists is passed over.
std::string DialogFolder(const std::string& kept, const std::string& programFolder,
                         const std::string& documentsFolder);

// The folder of a file chosen in a dialog, as it is kept.
std::string FolderOf(const std::string& file);

// True when a new file can be made in `folder`, from its rights alone:
// nothing is written there.
bool FolderTakesFiles(const std::string& folder);
