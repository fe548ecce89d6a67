// Child processes as the gang of ports runs them: arguments that arrive as
// given, lines both ways, and every way a child can end told apart.
#include "bus/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/Platform.h"
#include "support/ScratchFolder.h"

namespace {

struct Quoting {
    std::string word, quoted;
};

TEST(WindowsCommandWordTest, QuotesAsTheCommandLineIsSplitAgain) {
    const std::vector<Quoting> cases = {
        {"plain", "plain"},
        {"C:\\Program Files\\Duplicon\\duplicon-cli.exe",
         "\"C:\\Program Files\\Duplicon\\duplicon-cli.exe\""},
        {"", "\"\""},
        {"tab\there", "\"tab\there\""},
        // Backslashes are plain text unless a quote follows them.
        {"C:\\bench\\", "C:\\bench\\"},
        {"C:\\my bench\\", "\"C:\\my bench\\\\\""},
        {"a\\\\b c", "\"a\\\\b c\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"\"", "\"\\\"\""},
        // UTF-8 passes as it is; the wide command line is made of it whole.
        {"Grüße", "Grüße"},
        {"D:\\Bänke\\Prüfstand 2\\bild.pkf", "\"D:\\Bänke\\Prüfstand 2\\bild.pkf\""},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowsCommandWord(c.word), c.quoted) << c.word;
}

std::string ChildProgram() {
    return DUPLICON_TEST_PROCESS_CHILD;
}

struct Ran {
    std::vector<std::string> out, err;
};

// Reads what the child says until it ended and its output closed. Bounded,
// so a child that never ends fails the test instead of hanging it.
Ran RunOut(ChildProcess& child) {
    Ran ran;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(child.OutputEnded() && child.Ended()) && std::chrono::steady_clock::now() < until) {
        ChildProcess::Pump({&child}, 50);
        while (auto line = child.TakeLine(false)) ran.out.push_back(*line);
        while (auto line = child.TakeLine(true)) ran.err.push_back(*line);
    }
    EXPECT_TRUE(child.Ended()) << "the child did not end";
    return ran;
}

// Waits for the child's first line of output.
std::optional<std::string> FirstLine(ChildProcess& child) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        ChildProcess::Pump({&child}, 50);
        if (auto line = child.TakeLine(false)) return line;
        if (child.OutputEnded()) break;
    }
    return std::nullopt;
}

TEST(ChildProcessTest, ArgumentsArriveAsGivenFromAProgramWhosePathHasSpacesAndNonAscii) {
    // A copy of the child in a folder and under a name of the kind users
    // install to, named without its extension as the gang names its workers.
    const ScratchDir scratch("process");
    const std::filesystem::path folder = scratch.Path() / Utf8Path("Prüfstand ☃ 2");
    std::filesystem::create_directories(folder);
    const std::filesystem::path original = Utf8Path(ChildProgram());
    std::filesystem::copy_file(original, folder / Utf8Path("process child" + PathText(original.extension())));
    const std::vector<std::string> words = {"args",       "plain",    "with space",     "",
                                            "say \"hi\"", "a\\b",     "C:\\my bench\\", "a\\\\\"b",
                                            "Grüße 名前", "tab\there"};
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(PathText(folder / Utf8Path("process child")), words, error)) << error;
    const Ran ran = RunOut(child);
    EXPECT_EQ(ran.out, std::vector<std::string>(words.begin() + 1, words.end()));
    EXPECT_EQ(child.ExitStatus(), 0);
}

TEST(ChildProcessTest, LinesGoInAndComeOutAndTheLastUnfinishedLineIsKept) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(ChildProgram(), {"echo"}, error)) << error;
    EXPECT_TRUE(child.Send("go"));
    EXPECT_TRUE(child.Send("stop after this"));
    child.CloseInput();
    EXPECT_FALSE(child.Send("too late"));
    const Ran ran = RunOut(child);
    EXPECT_EQ(ran.out, (std::vector<std::string>{"got: go", "got: stop after this"}));
    EXPECT_EQ(ran.err, std::vector<std::string>{"end of input"});
    EXPECT_FALSE(child.Signalled());
    EXPECT_EQ(child.EndText(), "exit status 0");
}

TEST(ChildProcessTest, AnExitIsToldApartFromACrashAndAKill) {
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        bool signalled;
        std::string endText;
    };
#if defined(_WIN32)
    const std::string crashed = "crashed with exception 0xC0000005", killed = "killed";
#else
    const std::string crashed = "killed by signal 9", killed = "killed by signal 9";
#endif
    const std::vector<Case> cases = {
        {{"exit", "4"}, 4, false, "exit status 4"},
        {{"exit", "130"}, 130, false, "exit status 130"},
        {{"crash"}, -1, true, crashed},
        {{"wait"}, -1, true, killed},
    };
    // Side by side, as the gang runs them: each child's end is its own.
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const Case& c : cases) {
        children.push_back(std::make_unique<ChildProcess>());
        std::string error;
        ASSERT_TRUE(children.back()->Start(ChildProgram(), c.args, error)) << error;
    }
    EXPECT_FALSE(children.back()->Ended());
    children.back()->Kill();
    for (size_t i = 0; i < cases.size(); ++i) {
        RunOut(*children[i]);
        EXPECT_EQ(children[i]->ExitStatus(), cases[i].exitStatus) << cases[i].args[0];
        EXPECT_EQ(children[i]->Signalled(), cases[i].signalled) << cases[i].args[0];
        EXPECT_EQ(children[i]->EndText(), cases[i].endText) << cases[i].args[0];
    }
}

TEST(ChildProcessTest, InterruptReachesTheChildAsCtrlC) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(ChildProgram(), {"interrupt"}, error)) << error;
    ASSERT_EQ(FirstLine(child), "ready");
    child.Interrupt();
    const Ran ran = RunOut(child);
    EXPECT_EQ(ran.out, std::vector<std::string>{"interrupted by SIGINT"});
    EXPECT_EQ(child.ExitStatus(), 130);
}

// A program stuck where it never looks at the signal is ended anyway, but
// only after its last words: the device it held gets its line.
TEST(ChildProcessTest, AForcedEndLetsTheRunSayWhatItLeaves) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(ChildProgram(), {"stuck"}, error)) << error;
    ASSERT_EQ(FirstLine(child), "ready");
    child.Interrupt();
    const Ran ran = RunOut(child);
    EXPECT_EQ(ran.out, std::vector<std::string>{"left: 5500000000A0050C"});
    EXPECT_EQ(child.ExitStatus(), 130);
}

TEST(ChildProcessTest, AProgramThatIsNotThereIsSaid) {
    ChildProcess child;
    std::string error;
    const ScratchDir scratch("process");
    const std::string missing = PathText(scratch.Path() / "no-such-program");
    if (child.Start(missing, {}, error)) {
        // Unix: the fork succeeded, the child says why it could not go on.
        const Ran ran = RunOut(child);
        EXPECT_EQ(child.ExitStatus(), 127);
        ASSERT_FALSE(ran.err.empty());
        EXPECT_NE(ran.err[0].find("cannot run " + missing), std::string::npos) << ran.err[0];
    } else {
        EXPECT_NE(error.find("cannot run " + missing), std::string::npos) << error;
    }
}

}  // namespace
