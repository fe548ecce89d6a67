#include <gtest/gtest.h>

#include "simbus/Exports.h"
#include "simbus/SimControl.h"
#include "support/SimBench.h"

namespace {

constexpr const char* kRam = "5A00000000001204";  // PK04, 16 pages

TEST(SimSmoke, ReadsPageThroughRawCommands) {
    SimBench bench;
    std::vector<uint8_t> page(32);
    for (int i = 0; i < 32; ++i) page[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    bench.AddDevice(kRam, SimBench::PageLine(1, page));
    std::array<unsigned char, OVFS_STATE_SIZE> state{};
    const int32_t h = OvExtendedStartSession(0, 1, nullptr);
    ASSERT_GT(h, 0);
    ASSERT_EQ(OvNext(h, state.data()), 1) << simbus::BenchError();
    ASSERT_EQ(OvAccess(h, state.data()), 1);
    OvTouchByte(h, 0xF0);
    OvTouchByte(h, 0x20);
    OvTouchByte(h, 0x00);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(OvTouchByte(h, 0xFF), i + 1);
    EXPECT_EQ(OvEndSession(h), 1);
}

}  // namespace
