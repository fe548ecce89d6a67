#include "cli/Signals.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t caught = 0;

extern "C" void NoteSignal(int signal) {
    caught = signal;
}
}  // namespace

void CatchInterrupts() {
    std::signal(SIGINT, NoteSignal);
    std::signal(SIGTERM, NoteSignal);
}

int InterruptSignal() {
    return caught;
}

int InterruptedStatus(int signal) {
    return 128 + signal;
}

const char* SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    return "a signal";
}
