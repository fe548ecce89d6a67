// A child for the process tests: says what it was given, echoes its input,
// ends in the way it is asked to.
//   process_child args WORD...      each word on a line of its own
//   process_child echo              "got: LINE" for each line of input; at
//                                   its end "end of input" on standard
//                                   error, with no line end
//   process_child exit N            ends with status N
//   process_child crash             dies as a crash does
//   process_child wait              waits to be killed
//   process_child interrupt         "ready", then waits for Ctrl-C; says
//                                   "interrupted by SIGINT", ends with its status
//   process_child stuck             "ready", then sits in a call that never
//                                   looks at Ctrl-C; the watch's forced end
//                                   lets its last words say "left: ROM"
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/Platform.h"
#include "cli/Signals.h"

int main(int argc, char** argv) {
    const std::vector<std::string> words = Utf8Arguments(argc, argv);
    const std::string mode = words.empty() ? "" : words[0];
    if (mode == "args") {
        for (size_t i = 1; i < words.size(); ++i) std::cout << words[i] << "\n";
        return 0;
    }
    if (mode == "echo") {
        for (std::string line; std::getline(std::cin, line);) std::cout << "got: " << line << std::endl;
        std::cerr << "end of input";
        return 0;
    }
    if (mode == "exit" && words.size() == 2) return std::atoi(words[1].c_str());
    if (mode == "crash") {
#if defined(_WIN32)
        std::_Exit(static_cast<int>(0xC0000005u));  // an access violation's code
#else
        std::raise(SIGKILL);
#endif
    }
    // Bounded, so a test that fails leaves nothing running for long.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (mode == "wait") {
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    }
    if (mode == "interrupt") {
        CatchInterrupts();
        std::cout << "ready" << std::endl;
        while (InterruptSignal() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (InterruptSignal() == 0) return 0;
        std::cout << "interrupted by " << SignalName(InterruptSignal()) << std::endl;
        return InterruptedStatus(InterruptSignal());
    }
    if (mode == "stuck") {
        CatchInterrupts();
        SetLastWords([] {
            std::lock_guard<std::mutex> lock(RecordMutex());
            std::cout << "left: 5500000000A0050C" << std::endl;
        });
        std::cout << "ready" << std::endl;
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    }
    std::cerr << "process_child: unknown use\n";
    return 2;
}
