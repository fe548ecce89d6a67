// The line server's statements, one per purpose; every value is bound. The
// tables and their columns are the station file's, so a row reads the same
// wherever it is kept.
#pragma once

namespace pgsql {

// The layout this build uses. `record init` brings a database up to it, one
// step at a time; stations only read the number and refuse any other.
inline constexpr int kLayoutVersion = 1;

inline constexpr const char* kSteps[] = {
    // 1: the devices, images, masters and jobs, and the layout's number.
    "CREATE TABLE devices ("
    "  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  uid TEXT NOT NULL UNIQUE,"
    "  owner TEXT NOT NULL,"
    "  began BIGINT NOT NULL,"
    "  ended BIGINT,"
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
    "CREATE INDEX devices_by_job ON devices(job, ended);"
    "CREATE INDEX devices_unfinished ON devices(owner) WHERE ended IS NULL;"
    "CREATE TABLE images ("
    "  fingerprint TEXT PRIMARY KEY,"
    "  text TEXT NOT NULL,"
    "  kept BIGINT NOT NULL);"
    "CREATE TABLE masters ("
    "  rom TEXT PRIMARY KEY,"
    "  fingerprint TEXT NOT NULL,"
    "  time TEXT NOT NULL);"
    "CREATE TABLE jobs ("
    "  name TEXT PRIMARY KEY,"
    "  image TEXT NOT NULL,"
    "  fingerprint TEXT NOT NULL,"
    "  count BIGINT NOT NULL,"
    "  blank_only INTEGER NOT NULL,"
    "  read_back INTEGER NOT NULL,"
    "  protect TEXT NOT NULL,"
    "  device_type TEXT NOT NULL,"
    "  closed INTEGER NOT NULL,"
    "  opened TEXT NOT NULL);"
    "CREATE TABLE claims ("
    "  job TEXT NOT NULL,"
    "  slot BIGINT NOT NULL,"
    "  holder TEXT,"
    "  PRIMARY KEY (job, slot));"
    "CREATE INDEX claims_free ON claims(job, slot) WHERE holder IS NULL;"
    "CREATE INDEX claims_held ON claims(holder) WHERE holder IS NOT NULL;"
    "CREATE TABLE duplicon_layout (version INTEGER NOT NULL);"
    "INSERT INTO duplicon_layout VALUES (0);",
};
static_assert(sizeof kSteps / sizeof kSteps[0] == kLayoutVersion);

inline constexpr const char* kLayout = "SELECT max(version) FROM duplicon_layout";
inline constexpr const char* kSetLayout = "UPDATE duplicon_layout SET version = $1";
// Only one `record init` brings the database up at a time.
inline constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(4470526300)";
inline constexpr const char* kLayoutPresent = "SELECT to_regclass('duplicon_layout') IS NOT NULL";

inline constexpr const char* kBegin =
    "INSERT INTO devices (uid, owner, began, ended, time, command, image, fingerprint, source_rom, rom, type,"
    " pages_written, pages_total, pages_checked, checks_total, result, verification, reason, message, "
    "version,"
    " port, station, operator, job)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20,"
    " $21, $22, $23, $24)";
// A row kept at the station while the server was away, handed on once: a
// row the server already holds finished is left as it is.
inline constexpr const char* kForward =
    "INSERT INTO devices (uid, owner, began, ended, time, command, image, fingerprint, source_rom, rom, type,"
    " pages_written, pages_total, pages_checked, checks_total, result, verification, reason, message, "
    "version,"
    " port, station, operator, job)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20,"
    " $21, $22, $23, $24)"
    " ON CONFLICT (uid) DO UPDATE SET ended = EXCLUDED.ended, type = EXCLUDED.type,"
    " pages_written = EXCLUDED.pages_written, pages_total = EXCLUDED.pages_total,"
    " pages_checked = EXCLUDED.pages_checked, checks_total = EXCLUDED.checks_total,"
    " result = EXCLUDED.result, verification = EXCLUDED.verification, reason = EXCLUDED.reason,"
    " message = EXCLUDED.message WHERE devices.ended IS NULL";

// A row finished as anything but a copy gives its claim on a job back, in
// the same statement. Answers how many rows it finished.
inline constexpr const char* kFinish =
    "WITH f AS (UPDATE devices SET ended = $2, type = $3, pages_written = $4, pages_total = $5,"
    " pages_checked = $6, checks_total = $7, result = $8, verification = $9, reason = $10, message = $11"
    " WHERE uid = $1 AND ended IS NULL RETURNING uid),"
    " g AS (UPDATE claims SET holder = NULL WHERE holder IN (SELECT uid FROM f)"
    " AND $8 NOT IN ('verified', 'written'))"
    " SELECT count(*) FROM f";
// A row handed on finished as anything but a copy.
inline constexpr const char* kGiveBack = "UPDATE claims SET holder = NULL WHERE holder = $1";

inline constexpr const char* kKeepImage =
    "INSERT INTO images (fingerprint, text, kept) VALUES ($1, $2, $3) ON CONFLICT (fingerprint) DO NOTHING";
inline constexpr const char* kImageText = "SELECT text FROM images WHERE fingerprint = $1";
inline constexpr const char* kKeepMaster =
    "INSERT INTO masters (rom, fingerprint, time) VALUES ($1, $2, $3) ON CONFLICT (rom) DO NOTHING";
inline constexpr const char* kMaster = "SELECT fingerprint, time FROM masters WHERE rom = $1";

#define DUPLICON_PG_ROW_COLUMNS                                                                     \
    "uid, began, ended, time, command, image, fingerprint, source_rom, rom, type, pages_written, "  \
    "pages_total,"                                                                                  \
    " pages_checked, checks_total, result, verification, reason, message, version, port, station, " \
    "operator, job"

inline constexpr const char* kLastVerified =
    "SELECT " DUPLICON_PG_ROW_COLUMNS
    " FROM devices WHERE rom = $1 AND fingerprint = $2 AND result = 'verified' ORDER BY began DESC, id DESC"
    " LIMIT 1";

// The look-ups by filter: each condition with its value's place ($N) put in
// where the '?' stands, in the order the values are bound.
inline constexpr const char* kFrom = "began >= ?";
inline constexpr const char* kTo = "began < ?";
inline constexpr const char* kRom = "rom = ?";
inline constexpr const char* kFingerprint = "starts_with(fingerprint, ?)";
inline constexpr const char* kStation = "station = ?";
inline constexpr const char* kResult = "result = ?";
inline constexpr const char* kJob = "job = ?";
inline constexpr const char* kOwner = "owner = ?";
inline constexpr const char* kOpened = "began >= ?";

inline constexpr const char* kList = "SELECT " DUPLICON_PG_ROW_COLUMNS " FROM devices";
inline constexpr const char* kListOrder = " ORDER BY began DESC, id DESC";
inline constexpr const char* kListLimit = " LIMIT ?";

inline constexpr const char* kCountByResult = "SELECT coalesce(result, ''), count(*) FROM devices";
inline constexpr const char* kCountByReason = "SELECT reason, count(*) FROM devices";
inline constexpr const char* kNotGood =
    "result IS NOT NULL AND result NOT IN ('verified', 'written', 'matches', 'read')";
inline constexpr const char* kCountByImage = "SELECT fingerprint, count(*) FROM devices";
inline constexpr const char* kCountByStation = "SELECT station, count(*) FROM devices";
inline constexpr const char* kCopiesByHour = "SELECT began / 3600, count(*) FROM devices";
inline constexpr const char* kCopies = "result IN ('verified', 'written')";
inline constexpr const char* kGroup = " GROUP BY 1";

inline constexpr const char* kUnfinishedOwners = "SELECT DISTINCT owner FROM devices WHERE ended IS NULL";
inline constexpr const char* kMarkInterrupted =
    "WITH m AS (UPDATE devices SET ended = $2, result = 'interrupted', verification = 'not-run', reason = $3"
    " WHERE owner = $1 AND ended IS NULL RETURNING uid)"
    " UPDATE claims SET holder = NULL WHERE holder IN (SELECT uid FROM m)";

// Jobs. A job has one slot per copy; a claim takes a free slot and begins
// its device's row in one statement. Claims of several stations take
// different slots side by side (SKIP LOCKED) instead of queueing behind one
// counter, so they commit together; no slot is ever held twice.
inline constexpr const char* kOpenJob =
    "INSERT INTO jobs (name, image, fingerprint, count, blank_only, read_back, protect, device_type, closed,"
    " opened) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 0, $9) ON CONFLICT (name) DO NOTHING";
inline constexpr const char* kCloseJob = "UPDATE jobs SET closed = 1 WHERE name = $1";
inline constexpr const char* kFindJob =
    "SELECT name, image, fingerprint, count, blank_only, read_back, protect, device_type, closed, opened"
    " FROM jobs WHERE name = $1";
inline constexpr const char* kOpenJobs =
    "SELECT name, image, fingerprint, count, blank_only, read_back, protect, device_type, closed, opened"
    " FROM jobs WHERE closed = 0 ORDER BY opened DESC, name";
inline constexpr const char* kJobSlots =
    "INSERT INTO claims (job, slot) SELECT $1, generate_series(1, $2::bigint)";
inline constexpr const char* kClaim =
    "WITH s AS (SELECT c.job, c.slot FROM claims c JOIN jobs j ON j.name = c.job"
    "   WHERE c.job = $24 AND c.holder IS NULL AND j.closed = 0 LIMIT 1 FOR UPDATE OF c SKIP LOCKED),"
    " u AS (UPDATE claims c SET holder = $1 FROM s WHERE c.job = s.job AND c.slot = s.slot RETURNING c.slot)"
    " INSERT INTO devices (uid, owner, began, ended, time, command, image, fingerprint, source_rom, rom, "
    "type,"
    " pages_written, pages_total, pages_checked, checks_total, result, verification, reason, message, "
    "version,"
    " port, station, operator, job)"
    " SELECT $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20,"
    " $21, $22, $23, $24 FROM u";
inline constexpr const char* kJobCounts =
    "SELECT station, port,"
    " sum(CASE WHEN result IN ('verified', 'written') THEN 1 ELSE 0 END),"
    " sum(CASE WHEN ended IS NOT NULL AND result NOT IN ('verified', 'written') THEN 1 ELSE 0 END),"
    " sum(CASE WHEN ended IS NULL THEN 1 ELSE 0 END)"
    " FROM devices WHERE job = $1 GROUP BY station, port";

}  // namespace pgsql
