// A whole driver library that notes each run of its start-up code in the
// file DUPLICON_TEST_STARTUP_LOG names, so a test can see how often the
// loader opened it. Its functions answer as if no adapter were there.
#include <cstdio>
#include <cstdlib>

#include "bus/ovfs32.h"

namespace {

struct StartUp {
    StartUp() {
        const char* log = std::getenv("DUPLICON_TEST_STARTUP_LOG");
        if (!log) return;
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fputs("start\n", f);
            std::fclose(f);
        }
    }
};
const StartUp startUp;

}  // namespace

extern "C" {
#define DEFINE_NOTHING_THERE(ret, name, params) \
    OVFS_EXPORT ret OVFS_CALL name params {     \
        return 0;                               \
    }
OVFS_FUNCTIONS(DEFINE_NOTHING_THERE)
#undef DEFINE_NOTHING_THERE
}
