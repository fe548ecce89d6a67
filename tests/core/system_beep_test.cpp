// Each beep kind sounds as the system's matching sound.
#include <gtest/gtest.h>

#include "app/SystemBeep.h"

namespace {

TEST(SystemBeep, EachKindHasItsOwnSystemSound) {
    const struct {
        BeepKind kind;
        uint32_t type;
    } cases[] = {
        {BeepKind::Default, 0x00},      // MB_OK
        {BeepKind::Exclamation, 0x30},  // MB_ICONWARNING, the exclamation
        {BeepKind::Error, 0x10},        // MB_ICONERROR, the hand
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBeepType(c.kind), c.type) << static_cast<int>(c.kind);
    }
}

}  // namespace
