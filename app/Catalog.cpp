#include "app/Catalog.h"

namespace {

// A catalog number that is not an integer counts as 0.
int32_t CatalogNumber(const std::string& line) {
    int32_t value = 0;
    return DecimalToInt32(line, value) ? value : 0;
}

// A missing second character is no digit either.
uint8_t HexAt(const std::string& line, size_t index) {
    return index < line.size() ? HexCharToByte(line[index]) : uint8_t{255};
}

}  // namespace

void TypeCatalog::ParseTypes(const std::vector<std::string>& lines) {
    Types.fill(InfoType{});
    const size_t rows = lines.size() / 14;
    TypeCount = static_cast<int16_t>(rows);
    for (size_t row = 0; row < rows; ++row) {
        const std::string* line = &lines[row * 14];
        const int family = 16 * HexAt(line[1], 0) + HexAt(line[1], 1);
        if (family > 128) continue;
        InfoType& slot = Types[static_cast<size_t>(family)];
        slot.Name = line[0];
        // Kept in the field's width, as the program always has.
        slot.MemType = static_cast<uint8_t>(CatalogNumber(line[2]));
        slot.Pages = static_cast<int16_t>(CatalogNumber(line[3]));
    }
}

const InfoType& TypeCatalog::Lookup(int familyByte) const {
    return Types[static_cast<size_t>(familyByte & 0x7F)];
}
