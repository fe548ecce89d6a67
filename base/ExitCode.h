// Exit statuses of duplicon-cli. A gang reads them from its workers, so they
// live below both the command line and the core.
#pragma once

enum ExitCode : int {
    ExitOk = 0,        // everything asked for was done
    ExitRefused = 1,   // a device was refused or a copy failed
    ExitUsage = 2,     // bad usage, bad file, no driver
    ExitNoDevice = 3,  // no device within the wait
    ExitPort = 4,      // the port could not be verified
    // Ended by SIGINT or SIGTERM: 128 + the signal (130, 143).
};
