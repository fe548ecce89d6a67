/*
 * Turns a place, either a file or a server's address, into the production record behind it, and
 * finds the default place from the environment or the user's data folder. Files go to
 * SqliteRecord; servers go to PgRecord, which also gets the station's own file, and need a build
 * with libpq.
 */
#include <filesystem>

#include "bus/Platform.h"
#include "record/Record.h"
#include "record/SqliteRecord.h"
#include "store/FilePlatform.h"
#ifdef DUPLICON_HAVE_LIBPQ
#include "record/PgRecord.h"
#endif

namespace {

// The station's own file, whatever names a server for the record.
std::string StationFile() {
    // A server named in the variable is passed over, since the result must be a file: the one in
    // the user's data folder is taken instead, or "" when there is no such folder.
    if (const auto chosen = GetEnv("DUPLICON_RECORD"); chosen && !chosen->empty() && !IsServerPlace(*chosen))
        return *chosen;
    const std::filesystem::path folder = fileio::UserDataFolder();
    if (folder.empty()) return "";
    return PathText(folder / "record.sqlite3");
}

}  // namespace

std::unique_ptr<ProductionRecord> OpenRecord(const std::string& place, std::string& error) {
    if (!IsServerPlace(place)) return SqliteRecord::Open(place, error);
#ifdef DUPLICON_HAVE_LIBPQ
    return PgRecord::Open(place, StationFile(), error);
#else
    error = "The production record " + ShownPlace(place) +
            " is a line's server, and this build of Duplicon cannot reach one: it was built without "
            "PostgreSQL's client library.";
    return nullptr;
#endif
}

std::string InitRecord(const std::string& place, std::string& said) {
    if (!IsServerPlace(place)) {
        std::string error;
        // Opening is all the set-up a file needs; the record is closed again as soon as the
        // condition has been tested.
        if (!SqliteRecord::Open(place, error)) return error;
        said = "The production record " + place + " is set up.";
        return "";
    }
#ifdef DUPLICON_HAVE_LIBPQ
    return PgRecord::Init(place, said);
#else
    return "The production record " + ShownPlace(place) +
           " is a line's server, and this build of Duplicon cannot reach one: it was built without "
           "PostgreSQL's client library.";
#endif
}

std::string DefaultRecordPlace() {
    if (const auto chosen = GetEnv("DUPLICON_RECORD"); chosen && !chosen->empty()) return *chosen;
    return StationFile();
}
