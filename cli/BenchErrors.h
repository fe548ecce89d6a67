// The stand-in's bench errors for the commands that wait for a device: a file
// that is no device is not on the bus, and "no device within the wait" alone
// would not say why.
#pragma once

#include "bus/Driver.h"

// Prints each of the bench's errors once, on standard error, when the driver
// loaded is the stand-in; nothing for a real driver or a sound bench.
void SayBenchErrors(const DriverLoad& driver);
