// The operation cycle writing, headless, with the device operations replaced
// by a scripted double: each writing mode and its failure, destinations
// checked and refused, the blank check, devices passed over and the copy read
// back.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "CycleFixture.h"

namespace {

// Writing modes: each mode's failure message and where the cycle goes after it.
struct WriteFailureCase {
    // Family code of the scripted destination. It decides where the cycle goes once the device is
    // found: 0x0C leads straight to writing, 0x0B to the blank check.
    int family;
    const char* message;
    // ModeNumber of the cycle once the message is closed: 0 is Idle, 6 is FindDestination.
    int16_t modeAfter;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.message;
}

class WriteFailureTest : public CycleTest, public ::testing::WithParamInterface<WriteFailureCase> {};

// Scripts twelve equal failures for the operation under test and runs twelve ticks, one failure a
// tick. Exactly one warning must come out of them: a lower limit would show a second one or end
// early, a higher limit would show none.
TEST_P(WriteFailureTest, TwelfthIdenticalFailureStopsWithTheModesMessage) {
    const auto c = GetParam();
    Start();
    Image(3);
    Destination(c.family);
    // Both 0x0B rows stand in the blank check at this point, so the mode cannot tell them apart.
    // The message text does: the search string has to be spelled exactly as in the expected
    // message, or the programming row would run as a blank check failure.
    const bool eprom = core.Mode == CycleMode::CheckBlank;
    const bool programming = std::string(c.message).find("ERPOM") != std::string::npos;
    if (programming) {
        Ticks(4);  // all four pages blank
        ASSERT_EQ(core.Mode, CycleMode::ProgramEprom);
        // Assigned after the blank check has passed, so the run of failures starts at page 0 of
        // programming. The other branches fail the operation the cycle is already in.
        ops.programs.assign(12, -9);
    } else if (eprom) {
        ops.empties.assign(12, -9);
    } else {
        ops.writes.assign(12, -9);
    }
    // -1 is no mode number, so the later comparison with 0 also fails when no message was opened
    // at all.
    int16_t modeDuringMessage = -1;
    op.onModal = [&](const std::string&) { modeDuringMessage = ModeNumber(core.Mode); };
    Ticks(12);
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{std::string("warning:Duplicon:") + c.message});
    EXPECT_EQ(modeDuringMessage, 0);
    EXPECT_EQ(ModeNumber(core.Mode), c.modeAfter);
    // Holds for each row, even the one that ends in Idle: the button is not put back by the
    // failure itself. The next test shows what the following click does with it.
    EXPECT_EQ(core.WriteButtonCaption, "Cancel Write");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WriteFailureTest,
    ::testing::Values(WriteFailureCase{0x0C, "Could not write the device!", 0},
                      WriteFailureCase{0x0B, "Could not read the device!", 6},
                      WriteFailureCase{
                          0x0B, "Could not program the ERPOM device, do you have the correct hardware?", 6}));

// After a scratchpad failure the cycle is Idle but the button still says Cancel. One click
// therefore only restores the caption, and a second one starts a new cycle, which must begin again
// at page 0.
TEST_F(CycleTest, AfterAWriteFailureTheFirstClickOnlyResetsTheCaption) {
    Start();
    Image(1);
    Destination(0x0C);
    ops.writes.assign(12, -2);
    Ticks(12);
    ASSERT_EQ(core.Mode, CycleMode::Idle);
    core.WriteButtonClick();
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    core.WriteButtonClick();
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    // The twelve scripted write failures are used up by now, so the writes that follow succeed.
    // The three ticks are one find and one write for each of the two pages of Image(1).
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    ops.calls.clear();
    Ticks(3);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "write:0", "write:1"}));
}

// One destination offered for an image whose highest page is lastPage. The mode is a ModeNumber: 6
// still looking for a destination, 7 writing pages, 9 checking for blank.
struct DestinationCase {
    const char* name;
    int family;
    int16_t lastPage;
    const char* message;  // nullptr: accepted
    int16_t mode;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const DestinationCase& c, std::ostream* os) {
    *os << c.name;
}

class DestinationTest : public CycleTest, public ::testing::WithParamInterface<DestinationCase> {};

// The event list is compared as a whole, so a refusal must give one beep and then one message, in
// that order, and an accepted device must give no event at all.
TEST_P(DestinationTest, DestinationIsCheckedForTypeAndSize) {
    const auto c = GetParam();
    Start();
    Image(c.lastPage);
    Destination(c.family);
    EXPECT_EQ(ModeNumber(core.Mode), c.mode);
    if (c.message) {
        EXPECT_EQ(op.events, (std::vector<std::string>{"beep:default", std::string("plain:") + c.message}));
    } else {
        EXPECT_TRUE(op.events.empty());
        EXPECT_EQ(core.WriteIndex, 0);
        char rom[32];
        // The fake ROM number is printed with its family byte last, as two hex digits: family 0x08
        // gives "ROM: 7A06050403020108". That is 21 characters and the terminator, well within the
        // buffer.
        std::snprintf(rom, sizeof rom, "ROM: 7A060504030201%.2X", c.family);
        EXPECT_EQ(core.ROMDestLabel, rom);
    }
}

// The two 0x08 rows pin the size limit. Pages count from 0, so a device with four pages takes an
// image whose last page is 3 and refuses one whose last page is 4. The 0x09 row differs from its
// accepted neighbours in going to the blank check before anything is written.
INSTANTIATE_TEST_SUITE_P(
    Devices, DestinationTest,
    ::testing::Values(
        DestinationCase{"ReadOnly", 0x23, 0, "ERROR, Pucklet destination device not supported!", 6},
        DestinationCase{"Secure", 0x02, 0, "ERROR, Pucklet destination device not supported!", 6},
        DestinationCase{"Unknown", 0x22, 0, "ERROR, Pucklet destination device not supported!", 6},
        DestinationCase{"LastPageEqualsCount", 0x08, 4,
                        "ERROR, destination device does not have the necessary pages!", 6},
        DestinationCase{"OneMorePageFits", 0x08, 3, nullptr, 7},
        DestinationCase{"Eprom", 0x09, 3, nullptr, 9}, DestinationCase{"Counters", 0x18, 3, nullptr, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// PageCount and MemType are set before the size is judged, so they describe the device last looked
// at, not one that was accepted. Here page 20 does not fit in 16 pages, yet both fields already
// hold the new device's values.
TEST_F(CycleTest, RefusedDestinationStillSetsItsPageCountAndType) {
    Start();
    Image(20);
    Destination(0x1A);  // 16 pages, memory type 4
    EXPECT_EQ(core.PageCount, 16);
    EXPECT_EQ(core.MemType, 4);
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
}

TEST_F(CycleTest, ImageWithRegisterIsRefusedByDevicesWithoutOne) {
    Start();
    Image(0, /*withRegister=*/true);
    // One click serves the whole loop: a refusal leaves the cycle in FindDestination, so the next
    // family can be offered without starting again.
    core.WriteButtonClick();
    for (int family : {0x0C, 0x0B, 0x1A}) {
        op.Clear();
        ops.finds.push_back({FindOutcome::Found, family});
        ops.calls.clear();
        core.IdleTimerTimer();
        EXPECT_EQ(op.Matching("plain:"),
                  std::vector<std::string>{"plain:ERROR, Pucklet destination device not supported!"})
            << family;
        EXPECT_EQ(core.Mode, CycleMode::FindDestination);
        // Two further ticks show that the refusal holds. The calls recorded since the device was
        // offered must all be searches, with no register or page write among them.
        Ticks(2);
        for (const auto& call : ops.calls) EXPECT_EQ(call.rfind("find", 0), 0u) << call;
    }
}

// The required number is handed to the search as it stands, and the wrong length comes back as an
// outcome of the search. Unlike a refused device, it ends the cycle, since searching on with the
// same number could not succeed.
TEST_F(CycleTest, WrongLengthRequiredNumberStopsTheCycle) {
    Start();
    Image(0);
    core.Setup.RequiredSN = "0123";
    core.WriteButtonClick();
    // The double reports the wrong length because it is scripted to, not because it measures the
    // number. The family is a filler here.
    ops.finds.push_back({FindOutcome::WrongLength, 0});
    core.IdleTimerTimer();
    EXPECT_EQ(ops.calls, std::vector<std::string>{"find:0123"});
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    // The tab is left ready for a mended number: one click starts again.
    EXPECT_EQ(core.WriteButtonCaption, WriteCaption);
    core.Setup.RequiredSN = "0123456789ABCDEF";
    core.WriteButtonClick();
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    core.IdleTimerTimer();
    EXPECT_EQ(ops.calls.back(), "find:0123456789ABCDEF");
}

// Follows a copy with a register row through to its end. The register is row 0 and page 0 is row
// 1, so WriteIndex 1 goes with the status "Writing page 0".
TEST_F(CycleTest, ScratchpadCopyWritesEveryRowThenCompletes) {
    Start();
    Image(0, /*withRegister=*/true);
    Destination(0x14);
    ASSERT_EQ(core.Mode, CycleMode::WritePages);
    core.IdleTimerTimer();
    EXPECT_EQ(core.StatusLabel, "Writing Application Register ");
    // -1 stands for no device answering. The row is not given up: WriteIndex stays at 1 and the
    // next tick writes page 0 again, which is why "write:0" appears twice in the calls below.
    ops.writes = {-1};
    core.IdleTimerTimer();
    EXPECT_EQ(core.StatusLabel, "Writing page 0");
    EXPECT_TRUE(core.NoDeviceVisible);
    EXPECT_EQ(core.WriteIndex, 1);
    core.IdleTimerTimer();
    EXPECT_FALSE(core.NoDeviceVisible);
    EXPECT_EQ(core.Mode, CycleMode::ReadBack) << "every row written: read back before anything is said";
    EXPECT_TRUE(op.events.empty());
    core.IdleTimerTimer();
    EXPECT_EQ(core.StatusLabel, "Verifying Application Register");
    // Two rows read right once each are too little clean reading to rule
    // noise out: both are read right a second time.
    Ticks(3);
    // The register is written and locked within one tick. The four read backs are two passes over
    // two rows; the register row is also logged with page number 0, so the entries look alike.
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "register", "lock", "write:0", "write:0",
                                                   "readback:0", "readback:0", "readback:0", "readback:0"}));
    EXPECT_EQ(core.Mode, CycleMode::Idle);
    EXPECT_EQ(core.StatusLabel, "");
    EXPECT_EQ(core.WriteButtonCaption, "Write Destination &Pucklet");
    EXPECT_EQ(op.events, (std::vector<std::string>{"beep:default", "info:Duplicon:Copy Complete!"}));
    for (int16_t i = 0; i < core.Pages.Count(); ++i) EXPECT_EQ(core.Pages.Row(i).Written, 32);
}

// The lock must depend on the result of the register write. With -2 from the write, the calls end
// at "register", and WriteIndex stays at 0 so that the same row is tried again.
TEST_F(CycleTest, RegisterIsLockedOnlyAfterItWasWritten) {
    Start();
    Image(0, true);
    Destination(0x14);
    ops.registerWrites = {-2};
    core.IdleTimerTimer();
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "register"}));
    EXPECT_EQ(core.LastError, -2);
    EXPECT_EQ(core.WriteIndex, 0);
}

TEST_F(CycleTest, EpromIsCheckedBlankBeforeAnythingIsProgrammed) {
    Start();
    Image(3);
    // A value left over from earlier work, unlike both 0 and a full row of 32. Without it, the
    // later check for 0 would pass even if the cycle never reset Written.
    for (int16_t i = 0; i < 4; ++i) core.Pages.Row(i).Written = 17;
    Destination(0x09);
    ASSERT_EQ(core.Mode, CycleMode::CheckBlank);
    Ticks(4);
    EXPECT_EQ(core.Mode, CycleMode::ProgramEprom);
    EXPECT_EQ(core.WriteIndex, 0);
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(core.Pages.Row(i).Written, 0);
    // Eight ticks are four pages programmed and four read back. The call list proves the order
    // across the whole device: the last page is found blank before page 0 is programmed.
    Ticks(8);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "empty:0", "empty:1", "empty:2", "empty:3",
                                                   "program:0", "program:1", "program:2", "program:3",
                                                   "readback:0", "readback:1", "readback:2", "readback:3"}));
    EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
}

// A used or redirected page rules the device out at once, without twelve tries. The cycle then
// goes back to looking for a destination instead of stopping.
TEST_F(CycleTest, BlankCheckRefusalsWaitForAnotherDestination) {
    Start();
    for (auto [code, text] : {std::pair<int16_t, const char*>{-3, "not empty!"}, {-4, "redirected!"}}) {
        op.Clear();
        ops.calls.clear();
        // The first round leaves the cycle still looking for a destination. Image and caption are
        // put back so that the second code starts from the same point.
        core.Pages.Clear();
        Image(3);
        core.WriteButtonCaption = WriteCaption;
        Destination(0x09);
        // Page 0 passes and page 1 brings the refusal, so a blank first page is shown not to be
        // enough.
        ops.empties = {1, code};
        int16_t modeDuringMessage = -1;
        op.onModal = [&](const std::string&) { modeDuringMessage = ModeNumber(core.Mode); };
        Ticks(2);
        EXPECT_EQ(op.events,
                  (std::vector<std::string>{"beep:exclamation",
                                            std::string("warning:Duplicon:ERROR, destination device's "
                                                        "required pages are ") +
                                                text}));
        EXPECT_EQ(modeDuringMessage, 0);
        EXPECT_EQ(core.Mode, CycleMode::FindDestination);
        EXPECT_EQ(std::count_if(ops.calls.begin(), ops.calls.end(),
                                [](const std::string& c) { return c.rfind("program", 0) == 0; }),
                  0);
    }
}

// -9 is a failure and is kept in LastError; -3 and -4 are verdicts on the device and must not
// replace it or add to ErrorCount. Otherwise refusing several used devices could build up to the
// message for twelve failures.
TEST_F(CycleTest, BlankCheckRefusalsAreNotCounted) {
    Start();
    Image(3);
    Destination(0x09);
    ops.empties = {-9, -3};
    Ticks(2);
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    EXPECT_EQ(core.LastError, -9);
    // The refused device leaves (a whole pass without it), comes back, and
    // is refused again.
    ops.finds = {{FindOutcome::EndOfSearch, 0}, {FindOutcome::EndOfSearch, 0}, {FindOutcome::Found, 0x09}};
    // The first end of search closes the pass in which the device was seen, the second closes a
    // pass without it. Only then does the device count as gone, so its return on the third tick
    // leads to a new blank check.
    Ticks(3);
    ASSERT_EQ(core.Mode, CycleMode::CheckBlank);
    ops.empties = {-4};
    core.IdleTimerTimer();
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    EXPECT_EQ(core.LastError, -9);
    EXPECT_EQ(core.ErrorCount, 0);
    EXPECT_EQ(op.Matching("warning:").size(), 2u);
}

// The mode is 0 while the box is open and goes back to FindDestination after it closes, so the
// refusal pauses the search without ending it.
TEST_F(CycleTest, DestinationTypeMessageIsShownWithTheCycleIdle) {
    Start();
    Image(0);
    core.WriteButtonClick();
    int16_t modeDuringMessage = -1;
    op.onModal = [&](const std::string&) { modeDuringMessage = ModeNumber(core.Mode); };
    ops.finds.push_back({FindOutcome::Found, 0x23});
    core.IdleTimerTimer();
    EXPECT_EQ(modeDuringMessage, 0);
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
}

// Unattended, nobody can connect another device: once the message is
// closed, the run ends with a status that says the copy failed.
TEST_F(CycleTest, UnattendedRunEndsWithFailureAfterAScratchpadFailure) {
    const std::string path = WriteTemp("image.pkf", "Page 000=00\r\n").string();
    // Called directly because the run needs the "AUTO" argument. No button is clicked in this
    // test: the first tick opens the port and the next one already looks for a destination.
    core.FormCreate({path, "AUTO"}, 1920, 1080);
    ops.port.push_back(true);
    core.IdleTimerTimer();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.writes.assign(12, -2);
    bool endedBeforeTheBoxClosed = false;
    // Samples the state from inside the box. The program must not have ended while the message is
    // still being shown; the checks after the ticks then require that it has.
    op.onModal = [&](const std::string&) { endedBeforeTheBoxClosed = core.Terminated(); };
    Ticks(12);
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{"warning:Duplicon:Could not write the device!"});
    EXPECT_FALSE(endedBeforeTheBoxClosed);
    EXPECT_TRUE(core.Terminated());
    EXPECT_EQ(core.ExitStatus(), 1);
    EXPECT_EQ(op.events.back(), "quit:1");
}

// ---- devices passed over while writing ----

std::string FakeRom(int family) {
    // RomText prints the bytes last to first, so family 0x0C gives "7A0605040302010C". Two devices
    // of one family get the same number and therefore count as the same device in these tests.
    return RomText({static_cast<int16_t>(family), 1, 2, 3, 4, 5, 6, 0x7A});
}

// Reads a source first, so that the cycle knows its ROM number, then offers the same device as a
// destination. It must be skipped without a beep or message, and only the status tells the user
// why nothing happens.
TEST_F(CycleTest, SourceOnTheBusIsPassedOverAndNamed) {
    Start();
    core.ReadButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x0C});
    core.IdleTimerTimer();
    ops.reads.push_back(4);
    core.IdleTimerTimer();
    ASSERT_EQ(core.SourceRom, FakeRom(0x0C));
    op.Clear();

    core.WriteButtonClick();
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::EndOfSearch, 0}};
    Ticks(2);
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    EXPECT_EQ(core.StatusLabel, "Source Pucklet on the bus: connect a blank destination");
    EXPECT_TRUE(op.events.empty());
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "write:0"), 0);

    // A blank beside it is taken, and the hint goes.
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::Found, 0x0A}};
    Ticks(2);
    EXPECT_EQ(core.Mode, CycleMode::WritePages);
    EXPECT_EQ(core.ROMDestLabel, "ROM: " + FakeRom(0x0A));
    EXPECT_NE(core.StatusLabel, "Source Pucklet on the bus: connect a blank destination");
}

// The source number can also come from the image file. It is then honoured just as if the device
// had been read in this session.
TEST_F(CycleTest, SourceNamedInAFileIsPassedOver) {
    const auto path = WriteTemp("image.pkf", "Page 000=00\r\nSOURCE ROM=" + FakeRom(0x0C) + "\r\n");
    Start({path.string()});
    EXPECT_EQ(core.SourceRom, FakeRom(0x0C));
    core.WriteButtonClick();
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::EndOfSearch, 0}};
    Ticks(2);
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    // Asked for by its own ROM number, the master takes its image back: a
    // master is restored from its saved file.
    core.WriteButtonClick();
    core.Setup.RequiredSN = FakeRom(0x0C);
    core.WriteButtonClick();
    ops.finds = {{FindOutcome::Found, 0x0C}};
    Ticks(1);
    EXPECT_EQ(core.Mode, CycleMode::WritePages);
    EXPECT_EQ(core.ROMDestLabel, "ROM: " + FakeRom(0x0C));
    core.WriteButtonClick();
    core.Setup.RequiredSN.clear();
    // Read afresh, the image has no known source any more.
    core.NoteBookChange(SourcePage);
    core.ReadButtonClick();
    EXPECT_EQ(core.SourceRom, "");
}

// A device refused for its type or size, on either side: writing chooses which button starts the
// cycle and which status line is examined.
struct RefusalCase {
    const char* name;
    bool writing;
    int family;
    int lastPage;
    const char* message;
};

[[maybe_unused]] void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusalTest : public CycleTest, public ::testing::WithParamInterface<RefusalCase> {};

// The message comes each time the device is met while it stays on the bus;
// the guidance between the messages says that a device is there, and the
// session records it once a stay.
TEST_P(RefusalTest, MessageAgainWhileTheDeviceStays) {
    const RefusalCase c = GetParam();
    Start();
    Image(static_cast<int16_t>(c.lastPage));
    if (c.writing)
        core.WriteButtonClick();
    else
        core.ReadButtonClick();
    const FindOutcome found = FindOutcome::Found, end = FindOutcome::EndOfSearch;
    // Three passes that each meet the device. A single end of search between two sightings does
    // not count as leaving, so this is one stay with three messages but, when writing, one entry
    // in the session's list.
    ops.finds = {{found, c.family}, {end, 0}, {found, c.family}, {end, 0}, {found, c.family}, {end, 0}};
    Ticks(6);
    const std::string message = std::string("plain:") + c.message;
    EXPECT_EQ(op.Matching("plain:"), (std::vector<std::string>{message, message, message}));
    EXPECT_EQ(ModeNumber(core.Mode), c.writing ? 6 : 1);
    const std::string guidance = c.writing ? core.ShownStatusLabel() : core.SourceStatusLabel();
    EXPECT_EQ(guidance.find("Connect"), std::string::npos) << guidance;
    EXPECT_NE(guidance.find("on the bus"), std::string::npos) << guidance;
    // Refused sources are not recorded at all, so the reading row expects an empty list here and
    // after the return.
    EXPECT_EQ(core.Devices.Entries().size(), c.writing ? 1u : 0u);

    // Gone for a whole pass: the guidance waits for a device again; back,
    // it is refused and recorded again.
    ops.finds = {{end, 0}, {end, 0}};
    Ticks(2);
    EXPECT_EQ(
        c.writing ? core.ShownStatusLabel() : core.SourceStatusLabel(),
        c.writing ? "Connect a blank destination Pucklet (0 copies done)" : "Connect the source Pucklet");
    ops.finds = {{found, c.family}};
    core.IdleTimerTimer();
    EXPECT_EQ(op.Matching("plain:").size(), 4u);
    EXPECT_EQ(core.Devices.Entries().size(), c.writing ? 2u : 0u);
}

// The too small row uses the limit itself: last page 4 on a device with pages 0 to 3.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(RefusalCase{"SourceWithoutMemory", false, 0x10, 0,
                                  "ERROR, Pucklet type does not have memory or is unknown, choose another!"},
                      RefusalCase{"DestinationNotWritable", true, 0x23, 0,
                                  "ERROR, Pucklet destination device not supported!"},
                      RefusalCase{"DestinationTooSmall", true, 0x08, 4,
                                  "ERROR, destination device does not have the necessary pages!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a wrong type or size, a failed blank check is not repeated for a device that stays. It is
// seen again after one end of search, which is still the same stay, so neither the warning nor the
// check of page 0 comes a second time.
TEST_F(CycleTest, BlankCheckRefusalIsShownOnceWhileTheDeviceStays) {
    Start();
    Image(1);
    Destination(0x09);
    ops.empties = {-3};
    core.IdleTimerTimer();
    ops.finds = {{FindOutcome::EndOfSearch, 0}, {FindOutcome::Found, 0x09}, {FindOutcome::EndOfSearch, 0}};
    Ticks(3);
    EXPECT_EQ(op.Matching("warning:").size(), 1u);
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "empty:0"), 1);
}

// ---- the copy read back ----

TEST_F(CycleTest, DifferenceReadBackFailsTheCopyAndNamesTheByte) {
    Start();
    Image(2);
    // The image expects 5A at this byte and the corrupted read gives 58, so the message can be
    // checked for the page, the byte and both values.
    core.Pages.Row(1).Data[7] = 0x5A;
    Destination(0x0C);
    Ticks(3);  // written
    ASSERT_EQ(core.Mode, CycleMode::ReadBack);
    ops.corrupt = [](PageInfo& info) {
        if (info.PageNum == 1) info.Data[7] = 0x58;
    };
    ops.readBacks = {1, -1, 2, 1};  // page 1 pulled, then raw reads
    Ticks(3);
    EXPECT_EQ(core.StatusLabel, "Verifying page 1");
    // A page that differs is no verdict until its reads settle: one read of
    // 00 and then 58 again and again, until 58 leads by four.
    Ticks(4);
    EXPECT_TRUE(op.events.empty()) << "a difference is read again before the copy fails";
    // Page 1 has now been read on six ticks: one read of 00 and five of 58 make a lead of 5 - 1 =
    // 4, which settles the verdict on this tick and not before.
    core.IdleTimerTimer();
    EXPECT_EQ(op.events,
              (std::vector<std::string>{"beep:exclamation",
                                        "warning:Duplicon:ERROR, destination device does not hold the "
                                        "copy: page 1 byte 7 reads 58, expected 5A!"}));
    ASSERT_TRUE(core.LastDifference.has_value());
    EXPECT_EQ(core.LastDifference->Page, 1);
    EXPECT_EQ(core.Mode, CycleMode::FindDestination)
        << "waits for another destination, as after any failed copy";
    EXPECT_EQ(core.WriteButtonCaption, "Cancel Write");
    // The verdict on page 1 ends the read back, so page 2 is never reached.
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "readback:2"), 0);
    // The failed device stays on the bus: it is not written again.
    ops.finds = {{FindOutcome::Found, 0x0C}, {FindOutcome::EndOfSearch, 0}};
    Ticks(2);
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
}

// The first tick writes the single page, and the twelve after it fail to read it back. The limit
// and message are those of other reads, and an unverified copy must not be reported as complete.
TEST_F(CycleTest, ReadBackFailuresCountLikeAnyOtherRead) {
    Start();
    Image(0);
    Destination(0x0C);
    core.IdleTimerTimer();
    ops.readBacks.assign(12, -7);
    Ticks(12);
    EXPECT_EQ(op.Matching("warning:"),
              std::vector<std::string>{"warning:Duplicon:Could not read the device!"});
    EXPECT_EQ(core.Mode, CycleMode::FindDestination);
    EXPECT_TRUE(op.Matching("info:").empty());
}

// With verification off, the tick that writes the last row also reports completion; the two ticks
// leave no room for a read back.
TEST_F(CycleTest, WithoutVerificationTheLastRowEndsTheCopy) {
    Start();
    core.VerifyAfterWriting = false;
    Image(1);
    Destination(0x0C);
    Ticks(2);
    EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Copy Complete!"});
    EXPECT_EQ(std::count_if(ops.calls.begin(), ops.calls.end(),
                            [](const std::string& call) { return call.rfind("readback", 0) == 0; }),
              0);
}

// Family 0x09 would go to the blank check if it were being written. Verifying skips that and goes
// from the search straight to reading, one tick a page, and ends with its own message instead of
// the one for a finished copy.
TEST_F(CycleTest, VerifyOnlyComparesWithoutWriting) {
    Start();
    Image(1);
    core.VerifyButtonClick();
    ops.finds.push_back({FindOutcome::Found, 0x09});
    Ticks(3);
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"find:", "readback:0", "readback:1"}));
    EXPECT_EQ(op.Matching("info:"), std::vector<std::string>{"info:Duplicon:Pucklet matches the image."});
    EXPECT_FALSE(core.VerifyingOnly() && core.Mode != CycleMode::Idle);
}

TEST_F(CycleTest, VerificationSettingIsKeptPerUser) {
    core.FormCreate({}, 1920, 1080);
    EXPECT_TRUE(core.VerifyAfterWriting) << "on unless the user turned it off";
    core.VerifyAfterWriting = false;
    core.FormDestroy({});
    // A second core on the same glob stands in for the next start of the program. It can learn of
    // the changed setting only through what FormDestroy stored, so the first core has to be closed
    // before this one is created.
    PkGenCore again{glob, op};
    again.FormCreate({}, 1920, 1080);
    EXPECT_FALSE(again.VerifyAfterWriting);
}

}  // namespace
