// Jobs on the station's file: claims counted against the job however many
// programs race, a copy that fails gives its claim back, and a closed job
// grants nothing. The line's server is driven by the end-to-end script.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "record/SqliteRecord.h"
#include "support/ScratchFolder.h"

namespace {

RunContext RunOn(const std::string& port) {
    RunContext run;
    run.command = "write";
    run.image = "widget.pkf";
    run.fingerprint = std::string(64, 'c');
    run.port = port;
    run.station = "bench-1";
    return run;
}

DeviceRecord Blank(const std::string& rom) {
    DeviceRecord d;
    d.rom = rom;
    d.type = "PK0C";
    d.pagesTotal = 16;
    return d;
}

DeviceRecord Ended(const std::string& rom, Result result) {
    DeviceRecord d = Blank(rom);
    d.result = result;
    d.pagesWritten = IsCopy(result) ? 16 : 3;
    d.verification = result == Result::Verified ? "passed" : "not-run";
    d.reason = IsCopy(result) ? "" : "the device left the bus";
    return d;
}

struct JobFixture : ::testing::Test {
    std::string path = (ScratchFolder("jobs") / "record.sqlite3").string();

    std::unique_ptr<SqliteRecord> Open() {
        std::string error;
        auto record = SqliteRecord::Open(path, error);
        EXPECT_TRUE(record) << error;
        return record;
    }
    void OpenJob(ProductionRecord& record, const std::string& name, int64_t count) {
        Job job;
        job.name = name;
        job.image = "widget.pkf";
        job.fingerprint = std::string(64, 'c');
        job.count = count;
        job.protect = "2-5";
        ASSERT_EQ(record.OpenJob(job, "Page 000=01\n"), "");
    }
};

TEST_F(JobFixture, RacingProgramsNeverClaimMoreThanTheJobsCount) {
    auto setup = Open();
    ASSERT_TRUE(setup);
    OpenJob(*setup, "batch", 25);
    // Four programs, each with its own connection, claim and finish as fast
    // as they can; every third copy of one of them fails and is given back.
    std::atomic<int> made{0}, failed{0};
    std::vector<std::thread> programs;
    for (int p = 0; p < 4; ++p) {
        programs.emplace_back([&, p] {
            auto record = Open();
            if (!record) return;
            for (int n = 0;; ++n) {
                const std::string rom = "P" + std::to_string(p) + "-" + std::to_string(n);
                std::string uid;
                const ClaimAnswer answer =
                    record->Claim(RunOn("1:" + std::to_string(p)), Blank(rom), "batch", uid);
                if (answer == ClaimAnswer::Full) {
                    // Another program's claim may still come back.
                    if (record->StatusOf("batch")->total.inHand == 0) return;
                    std::this_thread::yield();
                    continue;
                }
                ASSERT_EQ(answer, ClaimAnswer::Granted) << record->Error();
                const bool fails = p == 0 && n % 3 == 0;
                ASSERT_TRUE(record->Finish(uid, Ended(rom, fails ? Result::Failed : Result::Verified)));
                ++(fails ? failed : made);
            }
        });
    }
    for (auto& t : programs) t.join();
    EXPECT_EQ(made.load(), 25);
    const auto status = setup->StatusOf("batch");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->total.made, 25);
    EXPECT_EQ(status->total.failed, failed.load());
    EXPECT_EQ(status->total.inHand, 0);
    EXPECT_EQ(status->left, 0);
    // Port by port, the counts add up to the job's rows.
    int64_t rows = 0;
    for (const auto& [where, c] : status->byPort) rows += c.made + c.failed + c.inHand;
    RecordFilter f;
    f.job = "batch";
    EXPECT_EQ(rows, static_cast<int64_t>(setup->List(f).size()));
}

TEST_F(JobFixture, AClaimInHandCountsUntilItsProgramEnds) {
    auto record = Open();
    ASSERT_TRUE(record);
    OpenJob(*record, "one", 1);
    std::string uid;
    auto first = Open();
    ASSERT_EQ(first->Claim(RunOn("1:0"), Blank("A"), "one", uid), ClaimAnswer::Granted);
    std::string other;
    EXPECT_EQ(record->Claim(RunOn("1:1"), Blank("B"), "one", other), ClaimAnswer::Full);
    EXPECT_TRUE(other.empty());
    // Killed mid-copy: the next start marks its row, which gives the claim back.
    first.reset();
    auto next = Open();
    EXPECT_EQ(next->StatusOf("one")->total.failed, 1);
    EXPECT_EQ(next->Claim(RunOn("1:1"), Blank("B"), "one", other), ClaimAnswer::Granted);
}

TEST_F(JobFixture, JobsAreFoundClosedAndRefusedByName) {
    auto record = Open();
    ASSERT_TRUE(record);
    OpenJob(*record, "batch", 3);
    Job again;
    again.name = "batch";
    again.count = 9;
    EXPECT_NE(record->OpenJob(again, "x").find("already has a job named batch"), std::string::npos);
    const auto job = record->FindJob("batch");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->count, 3);
    EXPECT_EQ(job->protect, "2-5");
    EXPECT_TRUE(job->readBack);
    EXPECT_EQ(record->ImageText(job->fingerprint), "Page 000=01\n");
    OpenJob(*record, "other", 1);
    auto open = record->OpenJobs();
    EXPECT_EQ(open.size(), 2u);
    std::string uid;
    EXPECT_EQ(record->Claim(RunOn("1:0"), Blank("A"), "none", uid), ClaimAnswer::NoJob);
    EXPECT_EQ(record->CloseJob("batch"), "");
    open = record->OpenJobs();
    ASSERT_EQ(open.size(), 1u) << "a closed job is not offered";
    EXPECT_EQ(open[0].name, "other");
    EXPECT_EQ(record->Claim(RunOn("1:0"), Blank("A"), "batch", uid), ClaimAnswer::Closed);
    EXPECT_NE(record->CloseJob("none").find("has no job named none"), std::string::npos);
    EXPECT_FALSE(record->Failed());
}

TEST(ShownPlace, HidesAPasswordWhereverTheUriCarriesIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://station:s3cret@db.line/line", "postgresql://station:***@db.line/line"},
        {"postgres://station:a@b@db/line", "postgres://station:***@db/line"},
        {"postgresql:///line?host=/run/pg&user=station&password=s3cret&sslmode=require",
         "postgresql:///line?host=/run/pg&user=station&password=***&sslmode=require"},
        {"postgresql://station@db.line/line", "postgresql://station@db.line/line"},
        {"/home/ann/record.sqlite3", "/home/ann/record.sqlite3"},
    };
    for (const auto& [place, shown] : cases) EXPECT_EQ(ShownPlace(place), shown) << place;
}

}  // namespace
