#include "write/AppRegWriter.h"

#include <algorithm>
#include <array>

namespace {

constexpr unsigned char WriteAppRegCommand = 0x99;
constexpr unsigned char ReadAppRegCommand = 0xC3;
constexpr unsigned char LockAppRegCommand = 0x5A;
constexpr unsigned char RegisterAddress = 0x00;
constexpr int RegisterSize = 8;
constexpr int ReadBackAttempts = 6;
constexpr uint32_t LockBurnMs = 100;

using RegisterBlock = std::array<unsigned char, 2 + RegisterSize>;

bool Exchange(GenGlob& g, unsigned char* block, int16_t count) {
    return g.Driver.OvBlockStream(g.SessionHandle, block, count) == count;
}

bool Select(GenGlob& g) {
    return g.Driver.OvStrongAccess(g.SessionHandle, g.State()) == 1;
}

// One read-back: 1 equal, -2 different, -1 not selected or cut short.
int16_t ReadBack(GenGlob& g, const unsigned char* data) {
    if (!Select(g)) return -1;
    RegisterBlock block;
    block.fill(0xFF);
    block[0] = ReadAppRegCommand;
    block[1] = RegisterAddress;
    if (!Exchange(g, block.data(), static_cast<int16_t>(block.size()))) return -1;
    return std::equal(block.begin() + 2, block.end(), data) ? int16_t{1} : int16_t{-2};
}

}  // namespace

int16_t WriteApplicationReg(GenGlob& g, const unsigned char* data) {
    return WithSession(g, [&]() -> int16_t {
        if (!Select(g)) return -1;
        RegisterBlock block;
        block[0] = WriteAppRegCommand;
        block[1] = RegisterAddress;
        std::copy_n(data, RegisterSize, block.begin() + 2);
        if (!Exchange(g, block.data(), static_cast<int16_t>(block.size()))) return -1;

        // A read-back disturbed on the bus looks like a wrong register; a few
        // fresh reads tell the two apart.
        int16_t result = 1;
        for (int attempt = 0; attempt < ReadBackAttempts; ++attempt) {
            result = ReadBack(g, data);
            if (result == 1) break;
        }
        return result;
    });
}

int16_t LockApplicationReg(GenGlob& g) {
    return WithSession(g, [&]() -> int16_t {
        if (!Select(g)) return -1;
        std::array<unsigned char, 2> block{LockAppRegCommand, ValidationCode};
        const int16_t result = Exchange(g, block.data(), static_cast<int16_t>(block.size())) ? 1 : -1;
        // Even a block cut short may have reached the device and started the
        // lock; nothing may be sent while it burns.
        WaitTicks(*g.TickClock, g.TickCount(), LockBurnMs);
        return result;
    });
}
