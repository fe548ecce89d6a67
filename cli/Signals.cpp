#include "cli/Signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "bus/Process.h"

namespace {

// Written by the handler and read by two threads: a lock-free atomic is
// both safe in a handler and free of a data race.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteSignal(int signal) {
#ifdef SIGBREAK
    // Ctrl-Break at a Windows console is a Ctrl-C as any other.
    caught.store(signal == SIGBREAK ? SIGINT : signal);
#else
    caught.store(signal);
#endif
    // Some systems put the default back once a handler has run; a second
    // Ctrl-C must be caught as the first was.
    std::signal(signal, NoteSignal);
}

// A run notices the signal between two bus steps and ends on its own, well
// within this. What it may be stuck in instead (a pipe or a device named as a
// file, a log on a disk that no longer answers, a driver that does not
// return) never looks at the signal, so after this the program ends anyway:
// Ctrl-C and a polite kill always end it within a second.
constexpr auto Grace = std::chrono::milliseconds(700);
constexpr auto Look = std::chrono::milliseconds(50);
// The last words' own bound: a log on a disk that does not answer must not
// hold the end either.
constexpr auto WordsBound = std::chrono::milliseconds(1000);

std::mutex wordsMutex;
std::function<void()> lastWords;
std::mutex recordMutex;

void SayLastWords() {
    std::function<void()> words;
    {
        std::lock_guard<std::mutex> lock(wordsMutex);
        words = lastWords;
    }
    if (!words) return;
    auto said = std::make_shared<std::atomic<bool>>(false);
    std::thread([words, said] {
        words();
        said->store(true);
    }).detach();
    const auto until = std::chrono::steady_clock::now() + WordsBound;
    while (!said->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

[[noreturn]] void Watch() {
    for (;;) {
        std::this_thread::sleep_for(Look);
        // A gang's Ctrl-C to its worker on Windows.
        if (caught.load() == 0 && InterruptedByParent()) caught.store(SIGINT);
        const int signal = caught.load();
        if (signal == 0) continue;
        std::this_thread::sleep_for(Grace);
        SayLastWords();
        std::fprintf(stderr,
                     "duplicon-cli: interrupted by %s while waiting on the system (a file, the disk or the "
                     "driver); ended at once.\n",
                     SignalName(signal));
        std::fflush(stderr);
        std::_Exit(InterruptedStatus(signal));
    }
}

}  // namespace

void CatchInterrupts() {
    std::signal(SIGINT, NoteSignal);
    std::signal(SIGTERM, NoteSignal);
#ifdef SIGBREAK
    std::signal(SIGBREAK, NoteSignal);
#endif
#ifdef SIGXFSZ
    // A file past the size limit (a log, an image) then fails its write with
    // a message, instead of the signal ending the program in the middle.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    static std::once_flag watching;
    std::call_once(watching, [] {
        InterruptedByParent();  // ready before a gang may interrupt us
        std::thread(Watch).detach();
    });
}

int InterruptSignal() {
    return caught.load();
}

int InterruptedStatus(int signal) {
    return 128 + signal;
}

const char* SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    return "a signal";
}

void SetLastWords(std::function<void()> words) {
    std::lock_guard<std::mutex> lock(wordsMutex);
    lastWords = std::move(words);
}

std::mutex& RecordMutex() {
    return recordMutex;
}
