// The image's fingerprint: SHA-256 itself against published vectors, the
// canonical content it is taken over, and the released fingerprint the
// window and an unattended run hold the image in hand to.
#include "store/Fingerprint.h"

#include <gtest/gtest.h>

#include <string>

#include "CycleFixture.h"
#include "store/CopyImageFile.h"
#include "store/Sha256.h"
#include "store/SourceRom.h"
#include "store/regun.h"
#include "support/ScriptedOperator.h"

namespace {

// Checks the chain from hash to refusal: Sha256Hex against known digests, ImageFingerprint over
// rows loaded from text, the parsing and matching of an expected fingerprint, and last a PkGenCore
// that holds its image to ExpectedImage before writing. Later steps lean on earlier ones: the
// canonical test rehashes a saved image with Sha256Hex, and the window tests build their labels
// from the first 16 digits of core.Fingerprint(). The core runs on fake operations, whose recorded
// calls show whether a search or a write was begun.
TEST(Sha256Test, KnownVectors) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // 55 and 56 bytes: the length still fits the last block, and no longer.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // SHA-256 works in blocks of 64 bytes and padding takes at least 9, one marker byte and 8 of
    // length: 55 + 9 just fills a block, 56 + 9 needs a second. The size is printed because a
    // message can be a million characters long.
    for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
}

// The image as a file may be written many ways; the fingerprint is of what
// it holds.
class CanonicalTest : public ::testing::Test {
protected:
    // Goes through the real loader into a fresh list, so differences in the text must be evened
    // out by loading and fingerprinting together. A failed load is an EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    std::string FingerprintOf(const std::string& text) {
        PageList list;
        int16_t pageCount = 0;
        ImageLoadTarget target{list, pageCount, op, [] {}};
        EXPECT_TRUE(LoadPuckletText(text, target)) << text;
        return ImageFingerprint(list);
    }
    ScriptedOperator op;
};

// Has no line end, so that each case can add its own.
std::string Register() {
    return "APPLICATION REGISTER=C1 C2 C3 C4 C5 C6 C7 C8 ";
}

// The key, as in "Page 005=", is 9 characters long, which is why the tests cut or replace at
// offset 9. Page(5, 2) goes on with 02 05 08. The mask keeps a byte to two digits, so that with
// its space and the terminator it fits the 4 characters of b.
std::string Page(int n, int fill) {
    char key[16];
    std::snprintf(key, sizeof key, "Page %.3d=", n);
    std::string line = key;
    for (int i = 0; i < 32; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%.2X ", (fill + i * 3) & 0xFF);
        line += b;
    }
    return line;
}

TEST_F(CanonicalTest, FormattingAndTheSourceLineChangeNothing) {
    const std::string crlf = Register() + "\r\n" + Page(0, 1) + "\r\n" + Page(5, 2) + "\r\n";
    const std::string fp = FingerprintOf(crlf);
    ASSERT_EQ(fp.size(), 64u);
    std::string lower = crlf;
    // This lowers the keys as well as the hex digits. The cast matters because tolower is
    // undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        const char* what;
        std::string text;
    } same[] = {
        {"LF", Register() + "\n" + Page(0, 1) + "\n" + Page(5, 2) + "\n"},
        {"with SOURCE ROM=", crlf + "SOURCE ROM=4400000000F0010C\r\n"},
        {"SOURCE ROM= first, LF",
         "SOURCE ROM=4400000000F0010C\n" + Register() + "\n" + Page(0, 1) + "\n" + Page(5, 2)},
        {"lines in another order", Page(5, 2) + "\r\n" + Page(0, 1) + "\r\n" + Register() + "\r\n"},
        {"lower case", lower},
        {"other line ends and spacing",
         Register() + "\r" + "Page 000=" + Page(0, 1).substr(9) + "\r\n  \r\n" + Page(5, 2) + "   "},
    };
    for (const auto& s : same) EXPECT_EQ(FingerprintOf(s.text), fp) << s.what;

    // Counterparts to the cases above: each changes something the image holds. The first turns the
    // first data byte of page 0 from 01 into 02, and the second moves the same bytes from page 5
    // to page 6.
    const struct {
        const char* what;
        std::string text;
    } other[] = {
        {"one byte more or less", Register() + "\r\n" + Page(0, 1).replace(9, 2, "02") + "\r\n" + Page(5, 2)},
        {"another page number", Register() + "\r\n" + Page(0, 1) + "\r\n" + Page(6, 2)},
        {"no register", Page(0, 1) + "\r\n" + Page(5, 2)},
        {"a page less", Register() + "\r\n" + Page(0, 1)},
    };
    for (const auto& o : other) EXPECT_NE(FingerprintOf(o.text), fp) << o.what;

    // The file this program saves hashes to the same value with the usual
    // tools: its rows with LF ends, without the master's line.
    PageList list;
    int16_t pageCount = 0;
    ImageLoadTarget target{list, pageCount, op, [] {}};
    ASSERT_TRUE(LoadPuckletText(crlf, target));
    std::string saved = ImageFileTextWithSource(list, "4400000000F0010C");
    // The cut works because the source line comes after the rows in the saved text; the line end
    // of the last row stays and is part of what is hashed.
    saved = saved.substr(0, saved.find("SOURCE ROM="));
    std::string lf;
    for (char c : saved)
        if (c != '\r') lf += c;
    EXPECT_EQ(Sha256Hex(lf), fp);
}

// A register read from a device carries what the bus echoed as its page
// number; from a file, -1. The same bytes are the same image.
TEST_F(CanonicalTest, RegisterPageNumberIsNotPartOfTheImage) {
    PageList list;
    int16_t pageCount = 0;
    ImageLoadTarget target{list, pageCount, op, [] {}};
    ASSERT_TRUE(LoadPuckletText(Register() + "\n" + Page(0, 1), target));
    const std::string fromFile = ImageFingerprint(list);
    // Row 0 is the register, the first line of the text. It now bears the same number as the data
    // page after it, and the fingerprint must still not move.
    list.Row(0).PageNum = 0;
    EXPECT_EQ(ImageFingerprint(list), fromFile);
    // An empty list gives an empty string and not the digest of an empty message, so no image
    // cannot pass for an image.
    EXPECT_EQ(ImageFingerprint(PageList{}), "") << "no rows, no image";
}

// Parsing and matching are separate steps. Parsing trims, lowers the case and accepts 16 or 64 hex
// digits; matching then compares from the start, so 16 valid digits taken from offset 1 parse but
// do not match.
TEST(ExpectedFingerprintTest, SixteenOrSixtyFourDigits) {
    const std::string full = Sha256Hex("x");
    const struct {
        std::string text;
        std::optional<std::string> parsed;
        bool matches;
    } cases[] = {
        {full, full, true},
        {full.substr(0, 16), full.substr(0, 16), true},
        {"  " + full.substr(0, 16) + "\t", full.substr(0, 16), true},
        {"2D711642B726B044", "2d711642b726b044", true},  // sha256("x") begins so, in upper case
        {full.substr(1, 16), full.substr(1, 16), false},
        {full.substr(0, 15), std::nullopt, false},
        {full.substr(0, 17), std::nullopt, false},
        {full.substr(0, 15) + "g", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseExpectedFingerprint(c.text);
        EXPECT_EQ(parsed, c.parsed) << c.text;
        if (parsed) {
            EXPECT_EQ(FingerprintMatches(full, *parsed), c.matches) << c.text;
        }
    }
    // The full fingerprint is cut to its first 16 digits in the message.
    EXPECT_EQ(FingerprintMismatchMessage(full, "0123456789abcdef"),
              "ERROR, the image in hand is not the expected image: its fingerprint is 2d711642b726b044, the "
              "expected image's is 0123456789abcdef.");
}

// ---- the window's "Expected image" and the unattended run ----

using ExpectedImageTest = CycleTest;

TEST_F(ExpectedImageTest, AnotherImageIsNeverWrittenAndTheSameIsSaidToBeIt) {
    Start();
    Image(1);
    const std::string fp = core.Fingerprint();
    ASSERT_EQ(fp.size(), 64u);
    EXPECT_EQ(core.FingerprintLabel(), "Image " + fp.substr(0, 16));

    EXPECT_EQ(core.SourceStatusLabel(), "Image ready: copy it on the Destination tab");
    // The labels follow the field at their next call, with no other step between. The digits are
    // typed in upper case here and come back in lower case in the message.
    core.ExpectedImage = "0123456789ABCDEF";
    EXPECT_EQ(core.FingerprintLabel(), "Image " + fp.substr(0, 16) + ": NOT the expected one");
    EXPECT_EQ(core.SourceStatusLabel(), "Not the expected image: it will not be written")
        << "never ready beside a refusal";
    core.WriteButtonClick();
    EXPECT_EQ(op.events, (std::vector<std::string>{
                             "beep:exclamation",
                             "plain:ERROR, the image in hand is not the expected image: "
                             "its fingerprint is " +
                                 fp.substr(0, 16) + ", the expected image's is 0123456789abcdef."}));
    // An unchanged caption shows that the click did not start a cycle; the ticks that follow would
    // give a started one the chance to search.
    EXPECT_EQ(core.WriteButtonCaption, WriteCaption);
    Ticks(3);
    EXPECT_TRUE(ops.calls.empty()) << "nothing searched, nothing written";

    // Text that is no fingerprint does not count as no expectation: the write is refused here as
    // well, with a message of its own.
    core.ExpectedImage = "12345";
    EXPECT_EQ(core.FingerprintLabel(),
              "Image " + fp.substr(0, 16) + ": the Expected image on the Setup tab is not a fingerprint");
    EXPECT_EQ(core.SourceStatusLabel(), "Mend the Expected image on the Setup tab: it is not a fingerprint");
    op.Clear();
    core.WriteButtonClick();
    ASSERT_EQ(op.Matching("plain:").size(), 1u);
    EXPECT_NE(op.events.back().find("is not a fingerprint"), std::string::npos) << op.events.back();

    // All 64 digits are accepted as well as the short form, and the events are cleared first so
    // that the check at the end proves a write without messages.
    core.ExpectedImage = fp;
    EXPECT_EQ(core.FingerprintLabel(), "Image " + fp.substr(0, 16) + ": the expected image");
    op.Clear();
    Destination(0x0C);
    EXPECT_EQ(core.Mode, CycleMode::WritePages) << "the expected image is written";
    EXPECT_TRUE(op.events.empty());
}

TEST_F(ExpectedImageTest, UnattendedRunWithAnotherImageEndsBeforeTheBus) {
    const std::string path = WriteTemp("image.pkf", "Page 000=00\r\n").string();
    // Must be stored before FormCreate, which takes up the expected image and, with AUTO, goes
    // straight on to the run.
    ASSERT_TRUE(WriteUserSettings({UserSetting::Text("ExpectedImage", "0123456789abcdef")}));
    core.FormCreate({path, "AUTO"}, 1920, 1080);
    EXPECT_TRUE(core.Terminated());
    EXPECT_EQ(core.ExitStatus(), 1);
    // Nobody is there to close a box: the message goes to standard error.
    EXPECT_TRUE(op.Matching("plain:").empty());
    ASSERT_EQ(op.Matching("stderr:").size(), 1u);
    EXPECT_NE(op.Matching("stderr:")[0].find("the expected image's is 0123456789abcdef"), std::string::npos);
    // Ticks after the end must add nothing: the load needed to compute the fingerprint stays the
    // one recorded call.
    Ticks(5);
    EXPECT_EQ(ops.calls, std::vector<std::string>{"load:" + path}) << "no port, no search, no write";
}

TEST_F(ExpectedImageTest, OptionsAreKeptPerUser) {
    Start();
    EXPECT_TRUE(core.CarefulSourceRead) << "careful unless the user turned it off";
    EXPECT_EQ(core.ExpectedImage, "");
    // Both options are moved off their defaults, since a second core that loaded nothing would
    // otherwise pass too.
    core.CarefulSourceRead = false;
    core.ExpectedImage = "0123456789abcdef";
    // Closing the window stores the options. The second core has its own operator, globals and
    // operations, so the stored settings are the way the values can reach it.
    core.FormDestroy(WindowGeometry{});
    ScriptedOperator op2;
    GenGlob glob2;
    PkGenCore again(glob2, op2);
    FakeOps ops2{again};
    again.SetOps(&ops2);
    again.FormCreate({}, 1920, 1080);
    EXPECT_FALSE(again.CarefulSourceRead);
    EXPECT_EQ(again.ExpectedImage, "0123456789abcdef");
}

}  // namespace
