// Several ports at once: the gang runs one duplicon-cli worker per port, each
// a complete copy engine with its own driver session, and keeps the one log.
// Worker and gang talk in lines: the worker's JSON records and progress on
// its standard output, the gang's answers on its standard input.
#pragma once

#include <atomic>
#include <string>

#include "cli/Record.h"

// The worker's side. Before it writes a page onto a device it claims the
// device; the gang grants a claim while copies are left to make, so --count
// holds over all ports and no device is started that would exceed it.
class GangLink {
public:
    explicit GangLink(std::string port);
    // True once the gang said stop, or went away.
    bool StopRequested() const { return stop_.load(); }
    // Waits for the gang's answer: go; pass, for a device another port has
    // in hand or has finished (one bus may reach several ports), which is
    // then passed over untouched like a device this port finished; or stop,
    // which leaves the device untouched and ends the worker.
    enum class Answer { Go, Pass, Stop };
    Answer Claim(const std::string& rom);
    // The state of the port: waiting, blank-check, writing, verifying. Sent
    // when it changes, and once a second while waiting, so the gang knows
    // the worker lives.
    // With a device in hand, its type and the image's rows go along, so the
    // gang can record the device should this worker die before its record.
    void Progress(const std::string& state, const std::string& rom, int done, int total,
                  const std::string& type = "", int pagesTotal = 0);

private:
    std::string port_;
    std::string last_;
    long long lastSent_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> grants_{0};
    std::atomic<int> passes_{0};
};
