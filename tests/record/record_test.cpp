// The station's record file: rows begun and finished, the look-ups, and the
// files it must refuse without touching them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "record/SqliteRecord.h"
#include "support/ScratchFolder.h"
#include "support/SimBench.h"

namespace {

const std::string kPrint = std::string(64, 'a');
const std::string kOther = std::string(64, 'b');

RunContext RunOf(const std::string& fingerprint = kPrint, const std::string& station = "bench-1") {
    RunContext run;
    run.command = "write";
    run.image = "widget.pkf";
    run.fingerprint = fingerprint;
    run.version = "3.10";
    run.port = "1:0";
    run.station = station;
    return run;
}

DeviceRecord Device(const std::string& rom, Result result, const std::string& reason = "") {
    DeviceRecord d;
    d.rom = rom;
    d.type = "PK04";
    d.pagesTotal = 16;
    d.pagesWritten = IsCopy(result) || result == Result::VerifyFailed ? 16 : 0;
    d.result = result;
    d.verification = result == Result::Verified ? "passed" : "not-run";
    d.reason = reason;
    return d;
}

// A record in a scratch folder on a clock the test moves.
struct RecordFixture : ::testing::Test {
    ScratchDir scratch{"record"};
    std::filesystem::path folder = scratch.Path();
    std::string path = (folder / "record.sqlite3").string();
    std::time_t clock = 1'797'000'000;  // a morning in December 2026
    SqliteOptions options;

    RecordFixture() {
        options.now = [this] { return clock; };
    }

    // Through the interface, as every caller sees the record.
    std::unique_ptr<ProductionRecord> Open() {
        std::string error;
        auto record = SqliteRecord::Open(path, error, options);
        EXPECT_TRUE(record) << error;
        return record;
    }
};

TEST_F(RecordFixture, ARowBegunIsUnfinishedUntilItsDeviceEnds) {
    auto record = Open();
    ASSERT_TRUE(record);
    DeviceRecord d = Device("A1", Result::Verified);
    const std::string uid = record->Begin(RunOf(), d);
    ASSERT_EQ(uid.size(), 32u);
    RecordFilter byRom;
    byRom.rom = "A1";
    auto rows = record->List(byRom);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].Finished());
    EXPECT_EQ(record->Summary({}).unfinished, 1);

    clock += 3;
    d.pagesChecked = 16;
    d.checksTotal = 16;
    ASSERT_TRUE(record->Finish(uid, d)) << record->Error();
    rows = record->List(byRom);
    ASSERT_EQ(rows.size(), 1u);
    const RecordRow& row = rows[0];
    EXPECT_TRUE(row.Finished());
    EXPECT_EQ(row.ended - row.began, 3);
    EXPECT_EQ(row.device.result, Result::Verified);
    EXPECT_EQ(row.device.pagesWritten, 16);
    EXPECT_EQ(row.device.pagesChecked, 16);
    EXPECT_EQ(row.run.fingerprint, kPrint);
    EXPECT_EQ(row.run.station, "bench-1");
    EXPECT_EQ(row.time, IsoTime(row.began));
    // A row is finished once: a second end would rewrite what was said.
    EXPECT_FALSE(record->Finish(uid, Device("A1", Result::Failed)));
}

TEST_F(RecordFixture, RowsLeftByAProgramThatEndedAreInterruptedAtTheNextStart) {
    auto first = Open();
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->Begin(RunOf(), Device("A1", Result::Verified)).empty());
    {
        // The first program still runs: its row is its own.
        auto second = Open();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Summary({}).unfinished, 1);
    }
    first.reset();  // ends without finishing its device
    auto third = Open();
    ASSERT_TRUE(third);
    const auto rows = third->List({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Finished());
    EXPECT_EQ(rows[0].device.result, Result::Interrupted);
    EXPECT_EQ(rows[0].device.reason, kEndedDuringCopy);
}

TEST_F(RecordFixture, TwoWritersAtOnceKeepEveryRowOnce) {
    ASSERT_TRUE(Open());  // the layout made once, as the first program does
    constexpr int kEach = 150;
    auto writer = [&](const std::string& prefix, std::string& error) {
        std::string openError;
        std::unique_ptr<ProductionRecord> record = SqliteRecord::Open(path, openError);
        if (!record) {
            error = openError;
            return;
        }
        for (int i = 0; i < kEach && error.empty(); ++i) {
            const DeviceRecord d = Device(prefix + std::to_string(i), Result::Verified);
            const std::string uid = record->Begin(RunOf(), d);
            if (uid.empty() || !record->Finish(uid, d)) error = record->Error();
        }
    };
    std::string errorA, errorB;
    std::thread a(writer, "A", std::ref(errorA));
    std::thread b(writer, "B", std::ref(errorB));
    a.join();
    b.join();
    EXPECT_EQ(errorA, "");
    EXPECT_EQ(errorB, "");
    auto record = Open();
    ASSERT_TRUE(record);
    std::set<std::string> roms, uids;
    for (const RecordRow& row : record->List({})) {
        EXPECT_TRUE(row.Finished()) << row.device.rom;
        EXPECT_TRUE(roms.insert(row.device.rom).second) << row.device.rom;
        uids.insert(row.uid);
    }
    EXPECT_EQ(roms.size(), 2u * kEach);
    EXPECT_EQ(uids.size(), 2u * kEach);
}

// What the record knows of a device guards the bench: the master of any
// image, and a device that holds this image verified.
TEST_F(RecordFixture, MastersAndVerifiedCopiesAreKnownByRom) {
    auto record = Open();
    ASSERT_TRUE(record);
    RunContext read = RunOf();
    read.command = "read";
    ASSERT_TRUE(record->Add(read, Device("M1", Result::Read)));
    ASSERT_TRUE(record->KeepImage(kOther, "text of the other image\n", "M2"));
    ASSERT_TRUE(record->KeepImage(kOther, "a second text is not kept\n", ""));
    ASSERT_TRUE(record->Add(RunOf(), Device("C1", Result::Verified)));
    clock += 60;
    ASSERT_TRUE(record->Add(RunOf(), Device("C1", Result::Verified)));
    ASSERT_TRUE(record->Add(RunOf(), Device("C2", Result::VerifyFailed)));

    EXPECT_EQ(record->Master("M1").value_or(MasterOf{}).fingerprint, kPrint);
    EXPECT_EQ(record->Master("M2").value_or(MasterOf{}).fingerprint, kOther);
    EXPECT_FALSE(record->Master("C1"));
    EXPECT_EQ(record->ImageText(kOther).value_or(""), "text of the other image\n");
    EXPECT_FALSE(record->ImageText(kPrint));

    const auto last = record->LastVerified("C1", kPrint);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->began, clock);
    EXPECT_FALSE(record->LastVerified("C1", kOther));
    EXPECT_FALSE(record->LastVerified("C2", kPrint));
}

TEST_F(RecordFixture, LookUpsOnASmallKnownRecord) {
    auto record = Open();
    ASSERT_TRUE(record);
    const std::time_t start = clock - clock % 3600;  // on the hour
    struct Row {
        int minutes;
        const char* rom;
        Result result;
        const char* reason;
        const std::string* print;
        const char* station;
    };
    const Row rows[] = {
        {0, "A1", Result::Verified, "", &kPrint, "bench-1"},
        {10, "A2", Result::Verified, "", &kPrint, "bench-1"},
        {20, "A3", Result::Refused, "not blank", &kPrint, "bench-1"},
        {70, "A4", Result::Written, "", &kPrint, "bench-2"},
        {80, "A1", Result::Refused, "not blank", &kPrint, "bench-2"},
        {90, "B1", Result::Failed, "pulled", &kOther, "bench-2"},
        {24 * 60 + 5, "B2", Result::Verified, "", &kOther, "bench-1"},  // the next day
    };
    for (const Row& r : rows) {
        clock = start + r.minutes * 60;
        ASSERT_TRUE(record->Add(RunOf(*r.print, r.station), Device(r.rom, r.result, r.reason)));
    }

    RecordFilter history;
    history.rom = "A1";
    const auto a1 = record->List(history);
    ASSERT_EQ(a1.size(), 2u);
    EXPECT_EQ(a1[0].device.result, Result::Refused);  // newest first
    EXPECT_EQ(a1[1].device.result, Result::Verified);

    RecordFilter day;
    day.from = start;
    day.to = start + 24 * 3600;
    const RecordSummary s = record->Summary(day);
    EXPECT_EQ(s.rows, 6);
    EXPECT_EQ(s.byResult, (std::map<std::string, int64_t>{
                              {"verified", 2}, {"written", 1}, {"refused", 2}, {"failed", 1}}));
    EXPECT_EQ(s.byReason, (std::map<std::string, int64_t>{{"not blank", 2}, {"pulled", 1}}));
    EXPECT_EQ(s.byImage, (std::map<std::string, int64_t>{{kPrint, 5}, {kOther, 1}}));
    EXPECT_EQ(s.byStation, (std::map<std::string, int64_t>{{"bench-1", 3}, {"bench-2", 3}}));
    ASSERT_EQ(s.copiesPerHour.size(), 2u);
    EXPECT_EQ(s.copiesPerHour.begin()->second, 2);
    EXPECT_EQ(s.copiesPerHour.rbegin()->second, 1);

    RecordFilter narrow;
    narrow.fingerprint = std::string(16, 'b');  // the short form of a fingerprint
    narrow.station = "bench-1";
    const auto b = record->List(narrow);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].device.rom, "B2");
    RecordFilter refused;
    refused.result = Result::Refused;
    refused.limit = 1;
    const auto r = record->List(refused);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].device.rom, "A1");
}

// Files the record must never change: each is refused with its name and the
// reason, and its bytes stay as they were.
TEST_F(RecordFixture, FilesNotOursOrTooNewAreRefusedUntouched) {
    auto makeDatabase = [&](const char* statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a text file", [&] { std::ofstream(path) << "time,rom,result\n2026-12-15,A1,verified\n"; },
         "the file is not a database"},
        {"another program's database",
         [&] { makeDatabase("CREATE TABLE contacts (name TEXT); INSERT INTO contacts VALUES ('Ada');"); },
         "another program's data"},
        {"a record of a newer version",
         [&] {
             makeDatabase("PRAGMA application_id = 1148211811; PRAGMA user_version = 7; CREATE TABLE x (y);");
         },
         "newer version of Duplicon (record layout 7"},
        {"a read-only record",
         [&] {
             ASSERT_TRUE(Open());
             std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                          std::filesystem::perm_options::remove);
         },
         "the file is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make();
        const std::string before = SimBench::ReadFile(path);
        std::string error;
        EXPECT_FALSE(SqliteRecord::Open(path, error, options));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(SimBench::ReadFile(path), before);
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

TEST_F(RecordFixture, AFullDiskIsSaidAndStopsEveryLaterRow) {
    options.maxPages = 12;
    auto record = Open();
    ASSERT_TRUE(record);
    DeviceRecord d = Device("A1", Result::Verified);
    d.message = std::string(2000, 'x');  // fills the few pages allowed quickly
    int written = 0;
    while (written < 1000 && record->Add(RunOf(), d)) ++written;
    EXPECT_LT(written, 1000);
    EXPECT_NE(record->Error().find(path), std::string::npos) << record->Error();
    EXPECT_NE(record->Error().find("the disk is full"), std::string::npos) << record->Error();
    // Nothing further is started: a small row that would fit fails too.
    EXPECT_EQ(record->Begin(RunOf(), Device("A2", Result::Verified)), "");
}

}  // namespace
