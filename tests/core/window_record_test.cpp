// The window's cycle and the station's production record: each destination
// has its row, a copy cancelled is interrupted with its pages, a finished
// copy put back is passed over, and a record that cannot be written starts
// no destination.
#include <gtest/gtest.h>

#include <functional>

#include "record/Record.h"
#include "support/CopyBench.h"

namespace {

const std::string Dest1 = "2100000000BEEF0A";  // PK0A: read/write, 64 pages
const std::string Dest2 = "2200000000BEEF1A";  // PK1A: read/write with counters, 16 pages

class WindowRecord : public CopyBench {
protected:
    void SetUp() override {
        CopyBench::SetUp();
        ASSERT_TRUE(core.OpenProductionRecord());
        bench.AddDevice(Source16, Pages(16, 3));
        ReadSource(Source16);
    }
    std::vector<RecordRow> RowsOf(const std::string& rom) {
        RecordFilter f;
        f.rom = rom;
        return core.Record()->List(f);
    }
    bool Idle() {
        return RunUntil(
            [&] { return core.Mode == CycleMode::Idle && core.WriteButtonCaption == WriteCaption; });
    }
};

TEST_F(WindowRecord, ACopyIsRecordedBeforeItIsSaidAndACancelledOneIsInterruptedWithItsPages) {
    bench.AddDevice(Dest1, "");
    bench.Reload();
    core.WriteButtonClick();
    // Its row is begun before the first page reaches it.
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::WritePages; }));
    ASSERT_EQ(RowsOf(Dest1).size(), 1u);
    EXPECT_FALSE(RowsOf(Dest1)[0].Finished());
    ASSERT_TRUE(Idle());
    auto rows = RowsOf(Dest1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Finished());
    EXPECT_EQ(rows[0].device.result, Result::Verified);
    EXPECT_EQ(rows[0].run.fingerprint, core.Fingerprint());
    EXPECT_EQ(op.Matching("info:").size(), 1u);

    ASSERT_TRUE(simbus::Pull(Dest1));
    bench.AddDevice(Dest2, "");
    bench.Reload();
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::WritePages && core.WriteIndex >= 3; }));
    const int written = core.WriteIndex;
    core.WriteButtonClick();  // Cancel Write
    rows = RowsOf(Dest2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].device.result, Result::Interrupted);
    EXPECT_EQ(rows[0].device.reason, "cancelled by the operator");
    EXPECT_EQ(rows[0].device.pagesWritten, written);
    // The window's own list shows it too.
    ASSERT_FALSE(core.Devices.Entries().empty());
    EXPECT_EQ(core.Devices.Entries().back().record.result, Result::Interrupted);
}

TEST_F(WindowRecord, TheSourceReadIsKnownAsTheMasterOfItsImage) {
    const auto rows = RowsOf(Source16);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].device.result, Result::Read);
    EXPECT_EQ(rows[0].run.command, "read");
    EXPECT_EQ(core.Record()->Master(Source16).value_or(MasterOf{}).fingerprint, core.Fingerprint());
    EXPECT_TRUE(core.Record()->ImageText(core.Fingerprint()));
}

TEST_F(WindowRecord, AFinishedCopyPutBackIsPassedOverNotCountedAgain) {
    bench.AddDevice(Dest1, "");
    bench.Reload();
    core.WriteButtonClick();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(core.CopiesDone, 1);
    // Taken off long enough for the window to forget it, then put back.
    ASSERT_TRUE(simbus::Pull(Dest1));
    core.WriteButtonClick();
    RunUntil([] { return false; }, 200);
    ASSERT_TRUE(simbus::Plug(Dest1));
    bool written = false;
    EXPECT_TRUE(RunUntil(
        [&] {
            written = written || core.Mode == CycleMode::WritePages;
            return !op.Matching("plain:" + Dest1 + ": already holds this image, copied at").empty();
        },
        3000));
    EXPECT_FALSE(written);
    EXPECT_EQ(core.CopiesDone, 1);
    const auto rows = RowsOf(Dest1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].device.result, Result::Refused);
    EXPECT_EQ(rows[0].device.reason, "copied");
}

// A job joined: refused when it cannot be the window's, leaving the image in
// hand; joined, a device of another type than the job's is passed over
// unwritten, and the copy's row is the job's.
TEST_F(WindowRecord, AJobIsJoinedOnlyWhenOpenAndWholeAndItsTypeIsKept) {
    ProductionRecord& record = *core.Record();
    const std::string inHand = core.Fingerprint();
    const std::string text = record.ImageText(inHand).value_or("");
    ASSERT_FALSE(text.empty());
    Job job;
    job.name = "pk1a-run";
    job.image = "pk1a.pkf";
    job.fingerprint = inHand;
    job.count = 3;
    job.deviceType = "PK1A";
    ASSERT_EQ(record.OpenJob(job, text), "");
    Job closed = job;
    closed.name = "done";
    ASSERT_EQ(record.OpenJob(closed, text), "");
    ASSERT_EQ(record.CloseJob("done"), "");
    Job wrong = job;
    wrong.name = "wrong";
    wrong.fingerprint = std::string(64, 'e');
    ASSERT_EQ(record.OpenJob(wrong, text), "");

    const struct {
        const char* name;
        const char* said;
    } refused[] = {
        {"none", "has no job named none"},
        {"done", "Job done is closed"},
        {"wrong", "does not have its fingerprint"},
    };
    for (const auto& c : refused) {
        const std::string why = core.JoinJob(c.name);
        EXPECT_NE(why.find(c.said), std::string::npos) << c.name << ": " << why;
        EXPECT_FALSE(core.JoinedJob()) << c.name;
        EXPECT_EQ(core.Fingerprint(), inHand) << c.name;
    }

    ASSERT_EQ(core.JoinJob("pk1a-run"), "");
    bench.AddDevice(Dest1, "");
    bench.Reload();
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return !op.Matching("warning:").empty(); }));
    EXPECT_NE(op.Matching("warning:")[0].find("not the device type job pk1a-run requires (PK1A)"),
              std::string::npos)
        << op.Matching("warning:")[0];
    auto rows = RowsOf(Dest1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].device.result, Result::Refused);
    EXPECT_EQ(rows[0].device.pagesWritten, 0);

    ASSERT_TRUE(simbus::Pull(Dest1));
    bench.AddDevice(Dest2, "");
    bench.Reload();
    ASSERT_TRUE(RunUntil([&] { return !RowsOf(Dest2).empty() && RowsOf(Dest2)[0].Finished(); }));
    rows = RowsOf(Dest2);
    EXPECT_EQ(rows[0].device.result, Result::Verified);
    EXPECT_EQ(rows[0].job, "pk1a-run");
    EXPECT_EQ(core.JobLabel().rfind("Job pk1a-run: 1 of 3 made on the line, 1 here", 0), 0u)
        << core.JobLabel();
}

// The window's gang: the guard answers a worker's claim, and the row begun
// at the claim is the one the worker's result finishes.
TEST_F(WindowRecord, AGangClaimIsGuardedAndItsRowBegunThenFinished) {
    bench.AddDevice(Dest1, "");
    bench.Reload();
    core.WriteButtonClick();
    ASSERT_TRUE(Idle());
    const auto copied = core.GangGuard(Dest1);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->first, "copied");
    const auto master = core.GangGuard(Source16);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->first, "master");
    EXPECT_FALSE(core.GangGuard(Dest2));

    ASSERT_TRUE(core.BeginGangRow("1:2", Dest2));
    ASSERT_EQ(RowsOf(Dest2).size(), 1u);
    EXPECT_FALSE(RowsOf(Dest2)[0].Finished());
    RunContext run = core.RecordContext();
    run.port = "1:2";
    DeviceRecord d;
    d.rom = Dest2;
    d.pagesWritten = d.pagesTotal = 16;
    d.result = Result::Verified;
    core.RecordGangDevice(run, d);
    const auto rows = RowsOf(Dest2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Finished());
    EXPECT_EQ(rows[0].device.result, Result::Verified);
    EXPECT_EQ(rows[0].run.port, "1:2");
}

// The Destination tab's list is the record's rows of this window: a row
// shows as soon as it is begun, finished in place, and the rows another
// program writes to the same file are not this session's.
TEST_F(WindowRecord, TheSessionListIsTheRecordsOwnRowsReadOnlyWhenARowIsWritten) {
    std::string error;
    auto cli = OpenRecord(core.Record()->Where(), error);
    ASSERT_TRUE(cli) << error;
    RunContext elsewhere;
    elsewhere.command = "write";
    DeviceRecord other;
    other.rom = "2300000000BEEF2A";
    other.result = Result::Verified;
    ASSERT_TRUE(cli->Add(elsewhere, other));

    // The source read is no destination.
    EXPECT_TRUE(core.SessionDevices().empty());
    bench.AddDevice(Dest2, "");
    bench.Reload();
    core.WriteButtonClick();
    ASSERT_TRUE(RunUntil([&] { return core.Mode == CycleMode::WritePages && core.WriteIndex >= 2; }));
    ASSERT_EQ(core.SessionDevices().size(), 1u);
    EXPECT_FALSE(core.SessionDevices()[0].finished);
    EXPECT_EQ(core.SessionDevices()[0].record.rom, Dest2);
    EXPECT_NE(DeviceLog::Line(core.SessionDevices()[0]).find(Dest2 + "  PK1A  copying"), std::string::npos)
        << DeviceLog::Line(core.SessionDevices()[0]);
    // Steps of the copy leave the list alone: nothing is read for them.
    const uint64_t during = core.SessionVersion();
    core.IdleTimerTimer();
    core.IdleTimerTimer();
    EXPECT_EQ(core.SessionVersion(), during);

    ASSERT_TRUE(Idle());
    ASSERT_TRUE(cli->Add(elsewhere, other));
    const auto& rows = core.SessionDevices();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].finished);
    EXPECT_EQ(rows[0].record.result, Result::Verified);
    EXPECT_EQ(rows[0].time, RowsOf(Dest2).at(0).time);
    EXPECT_NE(core.SessionVersion(), during);
}

// However a destination's copy is broken off, its row is interrupted with
// the pages it got, and the window's list shows that row.
class CopyLeft;
struct LeftCase {
    const char* name;
    const char* fault;  // on the destination before the copy; "" for none
    // Ends the copy once it is under way; `pages` is what was written then.
    std::function<void(CopyLeft&, int& pages)> end;
    const char* reason;
    const char* verification;
};

class CopyLeft : public WindowRecord, public ::testing::WithParamInterface<LeftCase> {
public:
    using WindowRecord::core;
    using WindowRecord::op;
    using WindowRecord::RunUntil;
    bool Writing(int pages) {
        return RunUntil([&] { return core.Mode == CycleMode::WritePages && core.WriteIndex >= pages; });
    }
};

TEST_P(CopyLeft, IsInterruptedWithItsPagesInTheRecordAndTheList) {
    const LeftCase& c = GetParam();
    bench.AddDevice(Dest2, "");
    bench.Reload();
    if (*c.fault) {
        ASSERT_EQ(simbus::SetDeviceFault(Dest2, c.fault), "");
    }
    core.WriteButtonClick();
    int pages = -1;
    c.end(*this, pages);
    const auto rows = RowsOf(Dest2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].Finished());
    EXPECT_EQ(rows[0].device.result, Result::Interrupted);
    EXPECT_EQ(rows[0].device.reason, c.reason);
    EXPECT_EQ(rows[0].device.verification, c.verification);
    EXPECT_EQ(rows[0].device.pagesWritten, pages);
    EXPECT_EQ(rows[0].device.pagesTotal, 16);
    ASSERT_EQ(core.SessionDevices().size(), 1u);
    EXPECT_TRUE(core.SessionDevices()[0].finished);
    EXPECT_EQ(core.SessionDevices()[0].record.result, Result::Interrupted);
    EXPECT_EQ(core.Devices.Entries().back().record.result, Result::Interrupted);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CopyLeft,
    ::testing::Values(LeftCase{"Cancelled", "",
                               [](CopyLeft& w, int& pages) {
                                   ASSERT_TRUE(w.Writing(3));
                                   pages = w.core.WriteIndex;
                                   w.core.WriteButtonClick();
                               },
                               "cancelled by the operator", "not-run"},
                      LeftCase{"Pulled", "",
                               [](CopyLeft& w, int& pages) {
                                   ASSERT_TRUE(w.Writing(3));
                                   ASSERT_TRUE(simbus::Pull(Dest2));
                                   ASSERT_TRUE(w.RunUntil([&] { return w.core.NoDeviceVisible; }));
                                   pages = w.core.WriteIndex;
                                   w.core.WriteButtonClick();
                               },
                               "the device was pulled, and the copy cancelled by the operator", "not-run"},
                      LeftCase{"Quit", "",
                               [](CopyLeft& w, int& pages) {
                                   ASSERT_TRUE(w.Writing(5));
                                   pages = w.core.WriteIndex;
                                   w.op.questionAnswers.push_back(true);
                                   w.core.MenuExitClick();
                                   ASSERT_TRUE(w.core.Terminated());
                               },
                               "the program was quit during the copy", "not-run"},
                      LeftCase{"GivenUpWriting", "copy-status",
                               [](CopyLeft& w, int& pages) {
                                   ASSERT_TRUE(
                                       w.RunUntil([&] { return !w.op.Matching("warning:").empty(); }));
                                   pages = 0;
                               },
                               "given up: Could not write the device!", "not-run"},
                      LeftCase{"GivenUpReadingBack", "extended-read",
                               [](CopyLeft& w, int& pages) {
                                   ASSERT_TRUE(
                                       w.RunUntil([&] { return !w.op.Matching("warning:").empty(); }));
                                   pages = 16;
                               },
                               "given up: Could not read the device!", "interrupted"}),
    [](const ::testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.name); });

}  // namespace
