// Windows only: for the life of the object this process's
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are scratch keys of their own
// (RegOverridePredefKey), so a test reads and writes settings in the registry
// as the program does, while the user's own keys stay untouched. Both scratch
// keys live under the real HKEY_CURRENT_USER\Software\Duplicon test scratch
// and are deleted with the object. The scratch user root has a "Software"
// key, as every user profile has.
#pragma once

#if defined(_WIN32)

#include <string>

class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // Stores what a registry export file's text says, the way the registry
    // editor imports it: [HKEY_CURRENT_USER\...] and [HKEY_LOCAL_MACHINE\...]
    // keys, "name"="text", "name"=dword:XXXXXXXX and "name"=hex:XX,XX
    // values. Lines it cannot read are passed over.
    void Import(const std::string& text);

    // The values of one key (a path below a root, "HKEY_CURRENT_USER\..."),
    // in the registry export format, header and key line first; "" when the
    // key does not exist.
    std::string Export(const std::string& key) const;

    // Deletes a key (a path below a root) with everything below it.
    void Delete(const std::string& key);

    // Path of the scratch folder's key below the real HKEY_CURRENT_USER.
    const std::string& RealPath() const { return path_; }

private:
    std::string path_;
    void* user_ = nullptr;
    void* machine_ = nullptr;
};

#endif
