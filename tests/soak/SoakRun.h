// One run of the lying-bus soak: a source device read into an image, and,
// when the read succeeded, the image copied onto a destination, each device
// and the port drawing a seeded mix of the stand-in's faults. What the
// program said is set against what the devices hold afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class Said {
    Success,  // the read ended with its rows stored, the copy with "Copy Complete!"
    Refusal,  // the device was refused with a message (not blank, does not hold the copy...)
    Failure,  // the failure rule gave up ("Could not read/write the device!")
    Hang,     // no end within the tick bound
};

struct Leg {
    bool ran = false;
    Said said = Said::Hang;
    bool holdsImage = false;  // read: the image is the source's memory; copy: the destination is the image
    int rows = 0, wrongRows = 0;  // rows of the image, and those that differ from the device
    bool takenOff = false;        // the operator took off a device the program kept calling absent
    std::string message;          // what ended it, as the operator saw it
    long ticks = 0;
};

struct SoakRun {
    uint64_t seed = 0;
    std::vector<std::string> faults;  // "where: fault text", as drawn
    std::string source, dest;         // ROM texts
    Leg read, copy;
};

struct SoakLimits {
    // The window program's time a leg may take before it counts as a hang:
    // its 20 ms per step of the cycle, plus what the simulated hardware took
    // on the virtual clock (slow resets, programming times).
    long long maxMs = 3600LL * 1000;
    // Steps of "No Device" with the device on the bus before the operator
    // takes it off: a minute of the window program's time.
    long noDeviceTicks = 3000;
    // Noise of a device, in percent of the bytes of a raw read. Read by two
    // successive raw reads that agree, a source lets an identical flip in
    // both through at a rate of about 4 p^2 a page for noise p (5% of pages
    // at 10%); the careful read's votes hold it to below 1e-5 a page. A
    // destination is read back against the image.
    int maxSourceNoise = 1;
    // Sources read with the careful read (the window program's default).
    bool careful = true;
    int maxDestNoise = 10;
    // Each copy read back and compared before "Copy Complete!"; off, the
    // soak shows what the verification catches.
    bool verify = true;
};

// Runs one whole run in `benchFolder` (emptied first) from `seed`.
SoakRun RunOnce(const std::filesystem::path& benchFolder, uint64_t seed, const SoakLimits& limits);

const char* SaidText(Said s);
