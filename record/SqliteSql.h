// The station file's statements, one per purpose; every value is bound.
#pragma once

namespace sql {

// Marks a file as this program's record: a file of another program's never
// gets our tables. "DpRc".
inline constexpr int kApplicationId = 0x44705263;
// The layout this build writes. Each step below brings a file from the
// version before it to its own; a file newer than the last step is refused.
inline constexpr int kLayoutVersion = 2;

// The steps, by the version they lead to: kSteps[0] makes version 1.
inline constexpr const char* kSteps[] = {
    // 1: the devices, the images by fingerprint, the masters by ROM.
    "CREATE TABLE devices ("
    "  id INTEGER PRIMARY KEY,"
    "  uid TEXT NOT NULL UNIQUE,"
    "  owner TEXT NOT NULL,"
    "  began INTEGER NOT NULL,"
    "  ended INTEGER,"
    "  time TEXT NOT NULL,"
    "  command TEXT NOT NULL,"
    "  image TEXT NOT NULL,"
    "  fingerprint TEXT NOT NULL,"
    "  source_rom TEXT NOT NULL,"
    "  rom TEXT NOT NULL,"
    "  type TEXT NOT NULL,"
    "  pages_written INTEGER NOT NULL,"
    "  pages_total INTEGER NOT NULL,"
    "  pages_checked INTEGER,"
    "  checks_total INTEGER,"
    "  result TEXT,"
    "  verification TEXT NOT NULL,"
    "  reason TEXT NOT NULL,"
    "  message TEXT NOT NULL,"
    "  version TEXT NOT NULL,"
    "  port TEXT NOT NULL,"
    "  station TEXT NOT NULL,"
    "  operator TEXT NOT NULL,"
    "  job TEXT NOT NULL);"
    "CREATE INDEX devices_by_rom ON devices(rom, began);"
    "CREATE INDEX devices_by_time ON devices(began);"
    "CREATE INDEX devices_unfinished ON devices(owner) WHERE ended IS NULL;"
    "CREATE TABLE images ("
    "  fingerprint TEXT PRIMARY KEY,"
    "  text TEXT NOT NULL,"
    "  kept INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE masters ("
    "  rom TEXT PRIMARY KEY,"
    "  fingerprint TEXT NOT NULL,"
    "  time TEXT NOT NULL) WITHOUT ROWID;",
    // 2: jobs, and the rows still to be handed on to a line's record. A
    // job's rows are found without reading every row (its claims, its
    // report), already in the order of their time; rows of no job (a
    // station working on its own) take no room in the index.
    "CREATE TABLE jobs ("
    "  name TEXT PRIMARY KEY,"
    "  image TEXT NOT NULL,"
    "  fingerprint TEXT NOT NULL,"
    "  count INTEGER NOT NULL,"
    "  blank_only INTEGER NOT NULL,"
    "  read_back INTEGER NOT NULL,"
    "  protect TEXT NOT NULL,"
    "  device_type TEXT NOT NULL,"
    "  closed INTEGER NOT NULL,"
    "  opened TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX devices_by_job ON devices(job, began) WHERE job <> '';"
    "CREATE TABLE forward ("
    "  uid TEXT PRIMARY KEY,"
    "  place TEXT NOT NULL) WITHOUT ROWID;",
};
static_assert(sizeof kSteps / sizeof kSteps[0] == kLayoutVersion);

inline constexpr const char* kTablesPresent = "SELECT count(*) FROM sqlite_master";
inline constexpr const char* kLayout = "PRAGMA user_version";
inline constexpr const char* kOwnerId = "PRAGMA application_id";

inline constexpr const char* kBegin =
    "INSERT INTO devices (uid, owner, began, ended, time, command, image, fingerprint, source_rom, rom, type,"
    " pages_written, pages_total, pages_checked, checks_total, result, verification, reason, message, "
    "version,"
    " port, station, operator, job)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21,"
    " ?22, ?23, ?24)";

inline constexpr const char* kFinish =
    "UPDATE devices SET ended = ?2, type = ?3, pages_written = ?4, pages_total = ?5, pages_checked = ?6,"
    " checks_total = ?7, result = ?8, verification = ?9, reason = ?10, message = ?11"
    " WHERE uid = ?1 AND ended IS NULL";

inline constexpr const char* kKeepImage =
    "INSERT INTO images (fingerprint, text, kept) VALUES (?1, ?2, ?3) ON CONFLICT (fingerprint) DO NOTHING";
inline constexpr const char* kImageText = "SELECT text FROM images WHERE fingerprint = ?1";

inline constexpr const char* kKeepMaster =
    "INSERT INTO masters (rom, fingerprint, time) VALUES (?1, ?2, ?3) ON CONFLICT (rom) DO NOTHING";
inline constexpr const char* kMaster = "SELECT fingerprint, time FROM masters WHERE rom = ?1";

// The columns every look-up of rows reads, in the order RowFrom takes them.
#define DUPLICON_ROW_COLUMNS                                                                        \
    "uid, began, ended, time, command, image, fingerprint, source_rom, rom, type, pages_written, "  \
    "pages_total,"                                                                                  \
    " pages_checked, checks_total, result, verification, reason, message, version, port, station, " \
    "operator, job"

inline constexpr const char* kLastVerified =
    "SELECT " DUPLICON_ROW_COLUMNS
    " FROM devices WHERE rom = ?1 AND fingerprint = ?2 AND result = 'verified' ORDER BY began DESC, id DESC"
    " LIMIT 1";

// The look-ups by filter: the conditions of the fields set, joined by AND,
// each with its value bound by name. Only the conditions present are put in,
// so the planner can use the index on the time or the ROM.
struct Condition {
    const char* text;
    const char* name;
};
inline constexpr Condition kFrom{"began >= :from", ":from"};
inline constexpr Condition kTo{"began < :to", ":to"};
inline constexpr Condition kRom{"rom = :rom", ":rom"};
inline constexpr Condition kFingerprint{"substr(fingerprint, 1, length(:fp)) = :fp", ":fp"};
inline constexpr Condition kStation{"station = :station", ":station"};
inline constexpr Condition kResult{"result = :result", ":result"};
// Said twice so the planner knows the index of the rows with a job holds
// every row asked for; only a job's name is ever looked up.
inline constexpr Condition kJob{"job = :job AND job <> ''", ":job"};
// A program's own rows all began after it opened the file; the bound on the
// time lets the look-up use the index on it rather than read every row. It
// is taken a day early, so a clock set back since is no matter.
inline constexpr Condition kOwner{"owner = :owner AND began >= :opened", ":owner"};
inline constexpr const char* kOpened = ":opened";

inline constexpr const char* kList = "SELECT " DUPLICON_ROW_COLUMNS " FROM devices";
inline constexpr const char* kListOrder = " ORDER BY began DESC, id DESC";
inline constexpr const char* kListLimit = " LIMIT :limit";

// Each count is followed by the filter's conditions, then by its grouping.
inline constexpr const char* kCountByResult = "SELECT coalesce(result, ''), count(*) FROM devices";
inline constexpr const char* kCountByReason = "SELECT reason, count(*) FROM devices";
inline constexpr const char* kNotGood =
    "result IS NOT NULL AND result NOT IN ('verified', 'written', 'matches', 'read')";
inline constexpr const char* kCountByImage = "SELECT fingerprint, count(*) FROM devices";
inline constexpr const char* kCountByStation = "SELECT station, count(*) FROM devices";
inline constexpr const char* kCopiesByHour = "SELECT began / 3600, count(*) FROM devices";
inline constexpr const char* kCopies = "result IN ('verified', 'written')";
inline constexpr const char* kGroup = " GROUP BY 1";

// The programs with rows left unfinished, then their rows marked once the
// program is known to be gone.
inline constexpr const char* kUnfinishedOwners = "SELECT DISTINCT owner FROM devices WHERE ended IS NULL";
inline constexpr const char* kMarkInterrupted =
    "UPDATE devices SET ended = ?2, result = 'interrupted', verification = 'not-run', reason = ?3"
    " WHERE owner = ?1 AND ended IS NULL";

// Jobs.
inline constexpr const char* kOpenJob =
    "INSERT INTO jobs (name, image, fingerprint, count, blank_only, read_back, protect, device_type, closed,"
    " opened) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9) ON CONFLICT (name) DO NOTHING";
inline constexpr const char* kCloseJob = "UPDATE jobs SET closed = 1 WHERE name = ?1";
inline constexpr const char* kFindJob =
    "SELECT name, image, fingerprint, count, blank_only, read_back, protect, device_type, closed, opened"
    " FROM jobs WHERE name = ?1";
inline constexpr const char* kOpenJobs =
    "SELECT name, image, fingerprint, count, blank_only, read_back, protect, device_type, closed, opened"
    " FROM jobs WHERE closed = 0 ORDER BY opened DESC, name";
// A job's copies made or in hand: what a claim counts against.
inline constexpr const char* kJobTaken =
    "SELECT count(*) FROM devices WHERE job = ?1 AND job <> '' AND (ended IS NULL OR result IN ('verified', "
    "'written'))";
inline constexpr const char* kJobCounts =
    "SELECT station, port,"
    " sum(CASE WHEN result IN ('verified', 'written') THEN 1 ELSE 0 END),"
    " sum(CASE WHEN ended IS NOT NULL AND result NOT IN ('verified', 'written') THEN 1 ELSE 0 END),"
    " sum(CASE WHEN ended IS NULL THEN 1 ELSE 0 END)"
    " FROM devices WHERE job = ?1 AND job <> '' GROUP BY station, port";

// Rows kept here while a line's record was away, then handed on to it.
inline constexpr const char* kKeepRow =
    "INSERT INTO devices (uid, owner, began, ended, time, command, image, fingerprint, source_rom, rom, type,"
    " pages_written, pages_total, pages_checked, checks_total, result, verification, reason, message, "
    "version,"
    " port, station, operator, job)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21,"
    " ?22, ?23, ?24) ON CONFLICT (uid) DO NOTHING";
inline constexpr const char* kToForward = "INSERT OR IGNORE INTO forward (uid, place) VALUES (?1, ?2)";
inline constexpr const char* kPending =
    "SELECT " DUPLICON_ROW_COLUMNS
    " FROM devices WHERE ended IS NOT NULL AND uid IN (SELECT uid FROM forward WHERE place = ?1)"
    " ORDER BY id";
inline constexpr const char* kForwarded = "DELETE FROM forward WHERE uid = ?1";

}  // namespace sql
