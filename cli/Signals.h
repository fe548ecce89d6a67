// Ctrl-C and a polite kill end a run between two bus steps, never inside
// one: a page half sent would leave the device in a state nobody recorded.
#pragma once

#include <functional>
#include <mutex>

// Catches SIGINT and SIGTERM (on Windows also Ctrl-Break, and a gang's
// ChildProcess::Interrupt, both taken as SIGINT) from now on; the handler only notes the signal.
// Should the program not have ended 0.7 s after it (stuck in a call that
// never returns), a watch ends it with the interrupted status.
void CatchInterrupts();
// The signal caught since CatchInterrupts, 0 when none.
int InterruptSignal();
// The exit status for a run ended by `signal`: 128 + its number, as a shell
// reports a program the signal killed.
int InterruptedStatus(int signal);
// "SIGINT", "SIGTERM" or "signal N".
const char* SignalName(int signal);

// What a run leaves behind should the watch have to end it while it is stuck
// (a device's write-back to a slow disk): called once, on the watch's
// thread, just before the forced end, and given at most a second. It must
// take only what it shares with the run under RecordMutex or a lock of its
// own. Empty to clear; clear it before what it refers to goes.
void SetLastWords(std::function<void()> words);
// Held by the run while it writes a record, and by last words that write
// one, so a forced end never puts a line into the middle of another.
std::mutex& RecordMutex();
