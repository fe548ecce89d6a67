// Aboutun: what the About box shows (see Aboutun.h).
#include "store/Aboutun.h"

#include <array>

std::string AboutCaption(const std::string& ProgramName) {
    return ProgramName + " About";
}

namespace {

using TextBuffer = std::array<char, OVFS_TEXT_SIZE>;

// The driver promises a terminated text; the last byte makes sure of it.
std::string TextOf(TextBuffer& buffer) {
    buffer.back() = '\0';
    return buffer.data();
}

}  // namespace

std::vector<std::string> AboutVersionRows(const DriverTable& driver) {
    std::vector<std::string> rows;
    TextBuffer buffer{};
    if (driver.Get_Version != nullptr) driver.Get_Version(buffer.data());
    rows.push_back("Main Driver: " + TextOf(buffer));
    for (int16_t type = 0; type <= 15; ++type) {
        buffer.fill('\0');
        if (driver.OvGetTypeVersion == nullptr || driver.OvGetTypeVersion(type, buffer.data()) <= 0) continue;
        rows.push_back("Type " + std::to_string(type) + ": " + TextOf(buffer));
    }
    return rows;
}
