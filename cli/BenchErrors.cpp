/*
 * Fetches the simulated driver's error text through an export looked up by name and complains of
 * each non-empty line on its own.
 */
#include "cli/BenchErrors.h"

#include <string>

#include "cli/Console.h"
#include "simbus/BenchApi.h"

void SayBenchErrors(const DriverLoad& driver) {
    if (!driver.ok || !driver.simulated) return;
    const auto errors = reinterpret_cast<DupliconBenchErrors_fn>(DriverSymbol(driver, "DupliconBenchErrors"));
    if (!errors) return;
    std::string text(4096, '\0');
    int32_t length = errors(text.data(), static_cast<int32_t>(text.size()));
    // A length that reaches the buffer's size is taken as the room the text needs: 5000 leads to a
    // second call with 5001 bytes. A negative length ends as empty text.
    if (length >= static_cast<int32_t>(text.size())) {
        text.assign(static_cast<size_t>(length) + 1, '\0');
        length = errors(text.data(), static_cast<int32_t>(text.size()));
    }
    text.resize(static_cast<size_t>(length < 0 ? 0 : length));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) console::Complain("duplicon-cli: BENCH ERROR: " + text.substr(pos, end - pos));
        pos = end + 1;
    }
}
