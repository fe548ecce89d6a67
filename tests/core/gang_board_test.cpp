/*
 * Feeds hand-made JSON lines to a GangBoard by port index and checks what it hands back, with no
 * worker process or bus involved. A claim is answered go, pass or stop, a result line becomes a
 * record, and a line that is neither well-formed JSON nor rightly typed comes back as plain words.
 * What was heard also feeds the rows, the copy count and the problems, so the order of calls
 * within a test matters. Ended closes a port and makes up a failed record if its worker still held
 * a device. The last tests cover the static helpers for worker arguments and terminal lines.
 */
#include <gtest/gtest.h>

#include "app/GangBoard.h"

namespace {

using namespace std::chrono_literals;

std::string Claim(const std::string& rom) {
    return R"({"claim":")" + rom + R"(","port":"x"})";
}

// The line always says passed, 16 pages and port x, whatever the result, so a test that sees
// another port name knows the board supplied it. The arguments go in unescaped: a quote or
// backslash in one would break the JSON.
std::string ResultLine(const std::string& rom, const std::string& result, const std::string& reason = "") {
    return R"({"time":"2026-12-17T10:00:00+00:00","command":"write","image":"w.pkf","source_rom":"",)"
           R"("rom":")" +
           rom + R"(","type":"DS1","pages_written":16,"pages_total":16,"result":")" + result +
           R"(","verification":"passed","reason":")" + reason +
           R"(","fingerprint":"ab12","version":"9.9","port":"x"})";
}

// The type and pages_total fields are left out together when no type is given, and pagesTotal is
// then ignored. The done value counts finished steps, so 5 of 16 means the sixth is under way.
std::string Progress(const std::string& state, const std::string& rom, int done, int total,
                     const std::string& type = "", int pagesTotal = 0) {
    return R"({"progress":")" + state + R"(","port":"x","rom":")" + rom + R"(","done":)" +
           std::to_string(done) + R"(,"total":)" + std::to_string(total) +
           (type.empty() ? "" : R"(,"type":")" + type + R"(","pages_total":)" + std::to_string(pagesTotal)) +
           "}";
}

class GangBoardTest : public ::testing::Test {
protected:
    // Three ports but only two copies wanted, so one port is always left over to test the limit.
    // Tests name a port by its index in this list: 2 stands for "2:1".
    GangBoardTest() : board({"1:0", "1:1", "2:1"}, 2, Where()) {}
    static RunContext Where() {
        RunContext where;
        where.command = "write";
        where.station = "bench 4";
        return where;
    }
    // No answer becomes an empty string, so it fails a comparison with go, stop or pass instead of
    // throwing. The record and the spoken words are dropped; tests that need them call Heard
    // directly.
    std::string Answer(size_t port, const std::string& line) {
        const GangHeard heard = board.Heard(port, line, start);
        return heard.answer.value_or("");
    }
    GangBoard board;
    // One fixed instant for the test; later moments are made by adding seconds to it, so nothing
    // has to sleep.
    GangBoard::Clock::time_point start = GangBoard::Clock::now();
};

TEST_F(GangBoardTest, ClaimsAreGrantedOnlyWhileCopiesAreLeftOverAllPorts) {
    EXPECT_EQ(Answer(0, Claim("A1")), "go");
    EXPECT_EQ(Answer(1, Claim("B1")), "go");
    // Two copies asked for, two devices in hand: a third would go past.
    EXPECT_EQ(Answer(2, Claim("C1")), "stop");
    // A refusal frees its grant, so another device may be started.
    const GangHeard refused = board.Heard(1, ResultLine("B1", "refused", "not blank"), start);
    ASSERT_TRUE(refused.record);
    EXPECT_FALSE(refused.record->good);
    EXPECT_EQ(Answer(2, Claim("C2")), "go");
    // Answering one claim with stop does not end the gang: both granted devices could still fail
    // and free their grants. The stop is due only once two copies are verified.
    EXPECT_FALSE(board.TakeStop());
    board.Heard(0, ResultLine("A1", "verified"), start);
    EXPECT_FALSE(board.TakeStop());
    board.Heard(2, ResultLine("C2", "verified"), start);
    EXPECT_EQ(board.Copies(), 2);
    EXPECT_TRUE(board.TakeStop());
    EXPECT_FALSE(board.TakeStop()) << "every worker is told once";
    EXPECT_EQ(Answer(1, Claim("B2")), "stop");
    // The earlier refusal still counts as a device failure although both copies were made in the
    // end.
    EXPECT_TRUE(board.Problems().deviceFailed);
    EXPECT_EQ(board.Rows()[0].copies, 1);
    EXPECT_EQ(board.Rows()[1].copies, 0);
    EXPECT_EQ(board.Rows()[2].copies, 1);
}

TEST_F(GangBoardTest, ADeviceSeenOnSeveralPortsIsWorkedOnByOnePortOnce) {
    // One bus reaching two ports: the second port's claim is passed over,
    // while the device is in hand and after it is done, whatever became of
    // it, and it holds no copy back from other devices.
    EXPECT_EQ(Answer(0, Claim("A1")), "go");
    // Unlike stop, pass turns away this one device only: the same port gets go for B1 below.
    EXPECT_EQ(Answer(1, Claim("A1")), "pass");
    board.Heard(0, ResultLine("A1", "failed", "pulled"), start);
    EXPECT_EQ(Answer(1, Claim("A1")), "pass");
    EXPECT_EQ(Answer(1, Claim("B1")), "go");
    // A1's failure gave back its grant, so B1 and C1 fill both places, and this claim would be
    // answered stop if the failed device still counted.
    EXPECT_EQ(Answer(2, Claim("C1")), "go");
    EXPECT_EQ(board.Copies(), 0);
}

// The port index, port name and station come from the board; image, fingerprint, version and time
// come from the worker's line. The line's own port, x, must not reach the record.
TEST_F(GangBoardTest, ARecordCarriesTheGangsPortAndWhereAndTheWorkersImage) {
    ASSERT_EQ(Answer(2, Claim("C1")), "go");
    const GangHeard heard = board.Heard(2, ResultLine("C1", "verified"), start);
    ASSERT_TRUE(heard.record);
    const GangRecord& r = *heard.record;
    EXPECT_EQ(r.port, 2u);
    EXPECT_EQ(r.run.port, "2:1");
    EXPECT_EQ(r.run.station, "bench 4");
    EXPECT_EQ(r.run.image, "w.pkf");
    EXPECT_EQ(r.run.fingerprint, "ab12");
    EXPECT_EQ(r.run.version, "9.9");
    EXPECT_EQ(r.time, "2026-12-17T10:00:00+00:00");
    EXPECT_EQ(r.record.rom, "C1");
    EXPECT_EQ(r.record.pagesWritten, 16);
    EXPECT_TRUE(r.good);
    EXPECT_FALSE(r.json.empty());
    EXPECT_EQ(GangBoard::StateText(board.Rows()[2]), "complete");
}

// A refusal with the reason "source" is set apart from others such as "not blank", which do set
// deviceFailed. The record is kept once per device, not once per port.
TEST_F(GangBoardTest, TheMasterPassedOverIsNoFailureAndIsRecordedOnce) {
    EXPECT_TRUE(board.Heard(0, ResultLine("M0", "refused", "source"), start).record);
    // Two more ports on the same bus pass it over as well.
    EXPECT_FALSE(board.Heard(1, ResultLine("M0", "refused", "source"), start).record);
    EXPECT_FALSE(board.Heard(2, ResultLine("M0", "refused", "source"), start).record);
    EXPECT_FALSE(board.Problems().deviceFailed);
    EXPECT_EQ(board.Copies(), 0);
}

TEST_F(GangBoardTest, AWorkerThatDiesWithADeviceInHandLeavesAFailedRecordForItsPortAlone) {
    ASSERT_EQ(Answer(0, Claim("A1")), "go");
    board.Heard(0, Progress("writing", "A1", 5, 16), start);
    EXPECT_EQ(GangBoard::StateText(board.Rows()[0]), "writing page 6 of 16");
    ASSERT_EQ(Answer(1, Claim("B1")), "go");

    // A death by signal is given as its words, true and -1; a worker that exits by itself is given
    // as words, false and its exit status.
    const auto orphan = board.Ended(0, {"killed by signal 9", true, -1});
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->run.port, "1:0");
    EXPECT_EQ(orphan->record.rom, "A1");
    EXPECT_EQ(orphan->record.result, Result::Failed);
    EXPECT_EQ(orphan->record.verification, "not-run");
    // Taken from the last progress heard, 5 done, not from the page 6 then in progress.
    EXPECT_EQ(orphan->record.pagesWritten, 5);
    EXPECT_NE(orphan->record.reason.find("port 1:0"), std::string::npos);
    EXPECT_NE(orphan->record.reason.find("killed by signal 9"), std::string::npos);
    // No worker line stands behind this record, so there is no JSON to carry along, unlike a
    // record that was heard.
    EXPECT_TRUE(orphan->json.empty());
    EXPECT_EQ(board.Rows()[0].state, "failed");
    EXPECT_EQ(board.Rows()[0].broken, "killed by signal 9");
    EXPECT_TRUE(board.Problems().workerBroken);
    EXPECT_FALSE(board.Ended(0, {"killed by signal 9", true, -1})) << "a worker ends once";

    // Its grant is freed: the other ports may still make both copies.
    EXPECT_EQ(Answer(2, Claim("C1")), "go");
    board.Heard(1, ResultLine("B1", "verified"), start);
    // A verified device does not end its worker; the row counts as ended only after Ended is
    // called for that port.
    EXPECT_FALSE(board.Rows()[1].ended);
    EXPECT_FALSE(board.AllEnded());
}

TEST_F(GangBoardTest, ADeadWorkersDeviceKeepsItsTypeAndThePagesLastHeardOfAsALowerBound) {
    struct Case {
        std::vector<std::string> heard;  // the worker's progress before it died
        int pagesWritten;
        std::string verification;
        std::string says;  // in the reason
    };
    // What done means depends on the state. In the read-back it counts checks, so the pages
    // written come from pages_total, 64, and not from 10 or 65. While writing it is the count
    // itself, 12. In the blank check it counts pages looked at, so 0 are written.
    const Case cases[] = {
        // Killed in the read-back: every page is on the device.
        {{Progress("writing", "A1", 63, 64, "PK0A", 64), Progress("verifying", "A1", 10, 65, "PK0A", 64)},
         64,
         "interrupted",
         "during the read-back, 10 of 65 checked"},
        // Killed while writing: the page in progress may be there too.
        {{Progress("writing", "A1", 12, 64, "PK0A", 64)}, 12, "not-run", "at least 12 pages written"},
        {{Progress("blank-check", "A1", 3, 64, "PK0A", 64)}, 0, "not-run", "nothing written"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh board, because a port ends once and a device already worked on
        // would be passed over.
        GangBoard one({"1:0"}, 1, Where());
        ASSERT_EQ(one.Heard(0, Claim("A1"), start).answer.value_or(""), "go");
        for (const std::string& line : c.heard) one.Heard(0, line, start);
        const auto orphan = one.Ended(0, {"killed by signal 9", true, -1});
        ASSERT_TRUE(orphan) << c.says;
        EXPECT_EQ(orphan->record.type, "PK0A") << c.says;
        EXPECT_EQ(orphan->record.pagesWritten, c.pagesWritten) << c.says;
        EXPECT_EQ(orphan->record.pagesTotal, 64) << c.says;
        EXPECT_EQ(orphan->record.result, Result::Failed) << c.says;
        EXPECT_EQ(orphan->record.verification, c.verification) << c.says;
        EXPECT_NE(orphan->record.reason.find(c.says), std::string::npos) << orphan->record.reason;
    }
}

TEST_F(GangBoardTest, ASilentWorkerIsNamedHungOnceAndItsDeviceFails) {
    ASSERT_EQ(Answer(1, Claim("B1")), "go");
    board.Heard(0, Progress("waiting", "", 0, 2), start + 20s);
    board.Heard(2, Progress("waiting", "", 0, 2), start + 20s);
    // Port 1 last spoke at 0 s, so it has been silent for exactly 30 s, which is still allowed; at
    // 31 s it is named. Ports 0 and 2 spoke at 20 s and stay within the limit even at 40 s.
    EXPECT_TRUE(board.Hung(start + 30s).empty());
    EXPECT_EQ(board.Hung(start + 31s), std::vector<size_t>{1});
    EXPECT_TRUE(board.Hung(start + 40s).empty());
    const auto orphan = board.Ended(1, {"killed by signal 9", true, -1});
    ASSERT_TRUE(orphan);
    EXPECT_NE(orphan->record.reason.find("hung (no word for 30 s)"), std::string::npos);
    // The hang is kept as the cause, although the worker was then reported as killed by a signal.
    EXPECT_EQ(board.Rows()[1].broken, "hung (no word for 30 s), ended");
}

TEST_F(GangBoardTest, HowAWorkerEndedByItselfSetsItsRowAndTheOutcome) {
    struct Case {
        int status;
        std::string state;
        bool usage, port;
    };
    // Statuses 0 and 3 are ordinary ends, 2 sets usage and 4 sets portUnverified. No device is in
    // hand, so Ended returns no record, and an exit of the worker's own is not counted as broken.
    for (const Case& c : {Case{0, "ended", false, false}, Case{3, "ended", false, false},
                          Case{2, "failed", true, false}, Case{4, "failed", false, true}}) {
        GangBoard one({"1:0"}, 1, Where());
        one.Heard(0, Progress("waiting", "", 0, 1));
        EXPECT_FALSE(one.Ended(0, {"exit status " + std::to_string(c.status), false, c.status}));
        EXPECT_EQ(one.Rows()[0].state, c.state) << c.status;
        EXPECT_EQ(one.Problems().usage, c.usage) << c.status;
        EXPECT_EQ(one.Problems().portUnverified, c.port) << c.status;
        EXPECT_FALSE(one.Problems().workerBroken) << c.status;
        EXPECT_TRUE(one.AllEnded());
    }
}

TEST(GangBoardCount, NoCountGrantsUntilStopped) {
    // A count of 0 means no limit, not no copies: only Stop ends the granting.
    GangBoard board({"1:0", "1:1"}, 0, {});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(board.Heard(0, Claim("A" + std::to_string(i))).answer, "go");
        board.Heard(0, ResultLine("A" + std::to_string(i), "verified"));
    }
    EXPECT_FALSE(board.TakeStop());
    board.Stop();
    EXPECT_TRUE(board.TakeStop());
    EXPECT_EQ(board.Heard(1, Claim("B0")).answer, "stop");
    EXPECT_EQ(board.Copies(), 5);
}

TEST(GangBoardLines, WhatIsNoRecordIsTheWorkersOwnWords) {
    GangBoard board({"1:0"}, 1, {});
    for (const std::string line : {"duplicon-cli: no driver", R"({"rom":"A1","result")",
                                   R"({"rom":"A1"} tail)", R"({"claim":"A\u00zz"})"}) {
        const GangHeard heard = board.Heard(0, line);
        EXPECT_FALSE(heard.answer) << line;
        EXPECT_FALSE(heard.record) << line;
        EXPECT_EQ(heard.said, line);
    }
    // The raw string passes the backslashes on unchanged, so it is the board's parser that has to
    // undo them. Fields left out, such as the time, do not prevent a record.
    const GangHeard escaped =
        board.Heard(0, R"({"rom":"A1","result":"failed","reason":"a \"quoted\" word\u0009tab"})");
    ASSERT_TRUE(escaped.record);
    EXPECT_EQ(escaped.record->record.reason, "a \"quoted\" word\ttab");
}

// A line that looks like a record but holds a field of the wrong type is no
// record: it is shown as the worker said it, never counted with zeros nor
// dropped.
TEST(GangBoardLines, AFieldOfTheWrongTypeMakesNoRecord) {
    GangBoard board({"1:0"}, 1, {});
    // 16.5 is no whole number and 99999999999 does not fit a 32-bit int; both are turned down
    // rather than rounded or cut. The last line is valid JSON but an array, not an object.
    for (const std::string line :
         {R"({"rom":"A1","result":"verified","pages_written":"16"})",
          R"({"rom":"A1","result":"verified","pages_total":16.5})", R"({"rom":7,"result":"verified"})",
          R"({"rom":"A1","result":"verified","pages_checked":99999999999})",
          R"({"progress":"writing","rom":"A1","done":"3","total":16})", R"({"claim":17,"port":"1:0"})",
          R"(["claim","A1"])"}) {
        const GangHeard heard = board.Heard(0, line);
        EXPECT_FALSE(heard.answer) << line;
        EXPECT_FALSE(heard.record) << line;
        EXPECT_EQ(heard.said, line);
    }
    EXPECT_EQ(board.Rows()[0].state, "starting") << "a bad progress line moves no row";
    EXPECT_EQ(board.Copies(), 0);
}

// Text outside ASCII, escaped or not, reaches the record as UTF-8; absent
// counts stay unknown.
TEST(GangBoardLines, TextComesThroughAsUtf8) {
    GangBoard board({"1:0"}, 1, {});
    const GangHeard heard = board.Heard(
        0, R"({"rom":"A1","result":"failed","reason":"caf\u00e9 \ud83d\ude00","message":"Straße"})");
    ASSERT_TRUE(heard.record);
    EXPECT_EQ(heard.record->record.reason, "caf\xc3\xa9 \xf0\x9f\x98\x80");
    // The literal is split because a hex escape takes in every hex digit after it: joined, \x9f
    // and e would be read as \x9fe.
    EXPECT_EQ(heard.record->record.message,
              "Stra\xc3\x9f"
              "e");
    // An absent pages_checked gives -1, which keeps unknown apart from zero checked; an absent
    // pages_written gives 0.
    EXPECT_EQ(heard.record->record.pagesChecked, -1);
    EXPECT_EQ(heard.record->record.pagesWritten, 0);
}

TEST(GangBoardArgs, EveryWorkerGetsTheCommonOptionsAndItsOwnPort) {
    EXPECT_EQ(GangBoard::WorkerArgs("img.pkf", 3, {"--pace", "--station", "b"}, "2:1"),
              (std::vector<std::string>{"write", "img.pkf", "--json", "--quiet", "--gang-worker", "--count",
                                        "3", "--pace", "--station", "b", "--port", "2:1"}));
}

TEST(GangBoardLine, EachPortsLineFitsTheTerminalAndAFinishedPortShowsItsEnd) {
    GangRow working;
    working.port = "1:0";
    working.state = "writing";
    working.rom = "5500000000A0050C";
    working.done = 128;
    working.total = 256;
    working.copies = 2;
    // Copied from the working row with its total and copies left in, so the test shows that a
    // finished state hides the leftover 255/256.
    GangRow done = working;
    done.state = "verified";
    done.done = 255;
    for (const int columns : {0, 20, 32, 50, 80, 200}) {
        SCOPED_TRACE(columns);
        // One column is kept free, and a width of 0 is treated as 80: 20 columns leave room for 19
        // characters, 0 leaves 79.
        const size_t room = static_cast<size_t>((columns > 0 ? columns : 80) - 1);
        const std::string line = GangBoard::TerminalLine(working, columns);
        EXPECT_LE(line.size(), room) << line;
        EXPECT_EQ(line.rfind("1:0 writing", 0), 0u) << line;
        const std::string end = GangBoard::TerminalLine(done, columns);
        EXPECT_LE(end.size(), room) << end;
        EXPECT_NE(end.find("verified"), std::string::npos) << end;
        EXPECT_EQ(end.find("255/256"), std::string::npos) << end;
    }
    // Wide enough, a port at work has its bar, half full, and its count.
    const std::string wide = GangBoard::TerminalLine(working, 80);
    // The bar has 20 cells: 128 of 256 fills 10 of them.
    EXPECT_NE(wide.find("[##########..........] 128/256 copies 2"), std::string::npos) << wide;
    // At 50 columns the words stay whole and the bar narrows or goes.
    const std::string narrow = GangBoard::TerminalLine(working, 50);
    EXPECT_NE(narrow.find("128/256 copies 2"), std::string::npos) << narrow;
}

}  // namespace
