// The demo set a new user finds on the bench: a source worth copying, blank
// destinations of every writable kind, one device that cannot be copied and
// the adapter's own identity device.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "simbus/Catalog.h"
#include "simbus/DeviceFile.h"
#include "simbus/Ports.h"
#include "simbus/SimCodes.h"
#include "simbus/SimControl.h"

namespace fs = std::filesystem;

namespace simbus {

namespace {

// The running value is passed in and returned as it is: the seed is the caller's choice, and the
// final complement is left to the caller too. With no bytes the seed comes back unchanged.
uint16_t Crc16(uint16_t crc, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // The whole byte is folded in at once, and the eight shifts then work it off from the
        // lowest bit, which is why the polynomial appears in its reversed form 0xA001.
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Arguments run from the family code upwards, while the text runs the other way, check byte first
// and family last. The source device's 04 6B 1D 30 0A 00 00 thus becomes its check byte followed
// by 00000A301D6B04.
std::string RomText(uint8_t family, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f) {
    uint8_t rom[8] = {family, a, b, c, d, e, f, 0};
    // The check byte covers the seven bytes before it, so it has to be computed after they are
    // filled in.
    rom[7] = RomCrc8(rom, 7);
    // Sixteen hex digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%.2X%.2X%.2X%.2X%.2X%.2X%.2X%.2X", rom[7], rom[6], rom[5], rom[4],
                  rom[3], rom[2], rom[1], rom[0]);
    return text;
}

// The file structure's packets end in the ones' complement of their CRC,
// low byte first, seeded with the number of the page they start on.
std::vector<uint8_t> Packet(int page, const std::string& body) {
    std::vector<uint8_t> bytes;
    // A length of 255 or more takes two bytes, 255 and the remainder: 300 becomes 255, 45. Exactly
    // 255 becomes 255, 0, so a first byte of 255 always means that a second follows. The second
    // byte limits a body to 510 bytes.
    if (body.size() >= 255) {
        bytes.push_back(255);
        bytes.push_back(static_cast<uint8_t>(body.size() - 255));
    } else {
        bytes.push_back(static_cast<uint8_t>(body.size()));
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The check runs over the length bytes as well as the body, so it must follow both inserts.
    // The complement is computed as an int, and the outer cast brings it back to 16 bits. Because
    // the page is the seed, the same body on another page gets different check bytes.
    const uint16_t crc =
        static_cast<uint16_t>(~Crc16(static_cast<uint16_t>(page), bytes.data(), bytes.size()));
    bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    return bytes;
}

// Writes from the start of the page and runs on into the next ones if there are more bytes than
// one page holds. No bounds are checked: the caller must see to it that page and length fit the
// device's memory. Bytes after the last one written keep their earlier content.
void Place(DeviceData& d, int page, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), d.memory.begin() + page * kPageSize);
}

std::string Write(const fs::path& path, const std::string& text) {
    std::error_code ec;
    // The error code is not looked at, because a missing folder makes the open below fail and the
    // final test reports it.
    fs::create_directories(path.parent_path(), ec);
    // Binary mode keeps line ends as they are written on every platform; truncation replaces an
    // older file of the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so the test of the stream below also catches a write
    // that fails only at that point.
    out.close();
    return out ? "" : path.string() + ": cannot be written";
}

// Starts from a blank device for the ROM and lets fill write over it, so a fill function sets only
// what differs from blank. Without one the device stays blank. The return value is that of Write,
// empty on success.
std::string WriteDevice(const fs::path& path, const std::string& rom, const std::string& note,
                        void (*fill)(DeviceData&) = nullptr) {
    DeviceData d;
    BlankDevice(rom, d);
    d.comments.push_back("# " + note);
    if (fill) fill(d);
    return Write(path, FormatDeviceFile(d));
}

void FillSource(DeviceData& d) {
    Place(d, 0, Packet(0, "Duplicon demo source"));
    // The body has 91 characters; with one length byte and two check bytes the packet on page 2
    // takes 94 bytes, which is more than two pages of 32 and fits in three.
    Place(d, 1, Packet(1, "Strandnet bus (simulated)"));
    // One packet over pages 2 to 4, seeded with its first page.
    Place(d, 2,
          Packet(
              2,
              "One packet over three pages: longer than a page can hold, its check bytes follow on page 4."));
    // A lock-test page: 30 data bytes and the CRC, no length byte.
    std::vector<uint8_t> lock(30);
    // Exactly 30 characters (9 + 1 + 10 + 1 + 9), the size of the buffer. The copy goes by the
    // length of the text, so a longer text would run past the end.
    const std::string text = "LOCK-TEST 0123456789 ABCDEFGHI";
    std::copy(text.begin(), text.end(), lock.begin());
    // Seeded with 5, the page it is placed on; page number and seed have to change together. The
    // two check bytes bring the 30 data bytes to a full page of 32.
    const uint16_t crc = static_cast<uint16_t>(~Crc16(5, lock.data(), lock.size()));
    lock.push_back(static_cast<uint8_t>(crc & 0xFF));
    lock.push_back(static_cast<uint8_t>(crc >> 8));
    Place(d, 5, lock);
    // Raw bytes instead of text, with their count given explicitly, so the length does not depend
    // on a terminating null.
    Place(d, 6, Packet(6, std::string("\x01\x02\x03\x04\xFE\xFF", 6)));
}

// An EEPROM master: its one page holds a packet, its application register a
// short serial text, so the register's write and lock can be tried too.
void FillEepromSource(DeviceData& d) {
    Place(d, 0, Packet(0, "EEPROM demo"));
    const std::string reg = "SN-00042";
    // Only the first eight bytes of the register are set; the rest keep what the blank device had.
    std::copy(reg.begin(), reg.end(), d.appReg.begin());
}

// The file names and port numbers listed here are repeated by hand in CreateDemoBench, so a change
// to the demo set has to be made in both places.
const char* kReadme =
    "Duplicon simulated bench\n"
    "========================\n"
    "\n"
    "This folder is the simulated Strandnet bus the program uses when no Ovrik\n"
    "driver is installed. Edit it with any text editor while the program runs.\n"
    "\n"
    "ports.txt   the port types the simulated driver offers and the ports that\n"
    "            have an adapter (lines 'type', 'adapter', 'fault').\n"
    "bus/        every *.pkd file here is a device on the bus. Devices are met\n"
    "            in file name order.\n"
    "spare/      devices off the bus. Move a file into bus/ to plug the device\n"
    "            in, out of bus/ to pull it; the bus is looked at again every\n"
    "            time the program opens a session.\n"
    "bus-T-P/    the bus of port P of type T alone (bus-1-2/ is port 1:2). A port\n"
    "            without a folder of its own sees bus/.\n"
    "\n"
    "A device file holds ROM= (sixteen hex digits, family code last), Page NNN=\n"
    "lines of 32 bytes, and keys such as APPLICATION REGISTER=, LOCKED=,\n"
    "STATUS NNN=, REDIRECT NNN=, COUNTER NNN=, TAMPER= and FAULT=. Pages\n"
    "without a line are erased. A device the program writes is saved back to\n"
    "its file when the program's session ends.\n"
    "\n"
    "The demo set:\n"
    "  bus/PK04-source.pkd     a 16-page read/write source with packets\n"
    "  bus/adapter-id.pkd      the adapter's own identity device (passed over)\n"
    "  spare/PK0A-blank.pkd    64-page read/write destination\n"
    "  spare/PK1A-blank.pkd    16-page destination with write-cycle counters\n"
    "  spare/PK0B-blank.pkd    64-page EPROM destination\n"
    "  spare/PK14-blank.pkd    one EEPROM page with an application register\n"
    "  spare/PK14-source.pkd   an EEPROM master with a register (swap it in for\n"
    "                          the 16-page source to copy onto PK14-blank)\n"
    "  spare/PK02-secure.pkd   secure memory: cannot be copied\n"
    "  bus-1-2/PK0A-blank-1-2.pkd  64-page read/write destination on port 1:2\n"
    "  bus-1-3/PK0A-blank-1-3.pkd  64-page read/write destination on port 1:3\n"
    "                          (ports 1:0, 1:2 and 1:3 make a gang of three)\n"
    "\n"
    "Delete this folder to get the demo set back.\n";

}  // namespace

// Writes the whole set below the folder, replacing files of the same names. A file that cannot be
// written does not stop the others; the messages are gathered and returned together, and an empty
// string means that none was reported.
std::string CreateDemoBench(const std::string& folder) {
    const fs::path root(folder);
    std::error_code ec;
    fs::create_directories(root / "bus", ec);
    fs::create_directories(root / "spare", ec);
    fs::create_directories(root / "bus-1-2", ec);
    fs::create_directories(root / "bus-1-3", ec);
    if (ec) return root.string() + ": cannot be created";
    std::string problems;
    auto add = [&](const std::string& p) {
        // The line break goes in front of each message but the first, so the text neither starts
        // nor ends with one.
        if (!p.empty()) problems += (problems.empty() ? "" : "\n") + p;
    };
    add(Write(root / "README.txt", kReadme));
    // Two more adapters, each with a bus of its own, so several ports can
    // copy side by side out of the box.
    PortsConfig ports = DefaultPorts();
    // The numbers match the folders bus-1-2 and bus-1-3. A port without such a folder would see
    // bus/ instead.
    ports.types[1].adapters.insert({2, 3});
    add(Write(root / "ports.txt",
              "# Port types of the simulated driver and the ports with an adapter.\n" + FormatPorts(ports)));
    // FillSource writes up to page 6, so it needs a family with at least seven pages; 0x04 has 16.
    add(WriteDevice(root / "bus" / "PK04-source.pkd", RomText(0x04, 0x6B, 0x1D, 0x30, 0x0A, 0x00, 0x00),
                    "Demo source: packets on pages 0, 1, 2-4 (one packet) and 6, lock-test page 5",
                    FillSource));
    add(WriteDevice(root / "bus" / "adapter-id.pkd", RomText(0x81, 0x52, 0x3C, 0x11, 0x00, 0x05, 0x00),
                    "The adapter's own identity device"));
    add(WriteDevice(root / "spare" / "PK0A-blank.pkd", RomText(0x0A, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00),
                    "Blank read/write destination, 64 pages"));
    add(WriteDevice(root / "spare" / "PK1A-blank.pkd", RomText(0x1A, 0x44, 0x19, 0x02, 0x00, 0x00, 0x00),
                    "Blank destination with write-cycle counters, 16 pages"));
    add(WriteDevice(root / "spare" / "PK0B-blank.pkd", RomText(0x0B, 0x91, 0x5E, 0x01, 0x00, 0x00, 0x00),
                    "Blank EPROM destination, 64 pages"));
    add(WriteDevice(root / "spare" / "PK14-blank.pkd", RomText(0x14, 0x2F, 0x80, 0x03, 0x00, 0x00, 0x00),
                    "Blank EEPROM page with an application register"));
    // Family 0x14 has a single page and memType 3, which is why its fill function uses page 0 and
    // the register only.
    add(WriteDevice(root / "spare" / "PK14-source.pkd", RomText(0x14, 0x11, 0x7A, 0x04, 0x00, 0x00, 0x00),
                    "EEPROM source: a packet on page 0 and a register holding SN-00042", FillEepromSource));
    add(WriteDevice(root / "spare" / "PK02-secure.pkd", RomText(0x02, 0x77, 0x31, 0x00, 0x00, 0x00, 0x00),
                    "Secure key memory: the program refuses it"));
    // Devices are looked up by ROM, so the three devices of family 0x0A differ in their first
    // serial byte: 0x10, 0x21 and 0x31.
    add(WriteDevice(root / "bus-1-2" / "PK0A-blank-1-2.pkd",
                    RomText(0x0A, 0x21, 0x27, 0x00, 0x00, 0x00, 0x00),
                    "Blank read/write destination, 64 pages, on port 1:2"));
    add(WriteDevice(root / "bus-1-3" / "PK0A-blank-1-3.pkd",
                    RomText(0x0A, 0x31, 0x27, 0x00, 0x00, 0x00, 0x00),
                    "Blank read/write destination, 64 pages, on port 1:3"));
    return problems;
}

}  // namespace simbus
