// The device catalog as the program carries it: 14 lines per device type.
// Only the first four lines of a row are read (name, family code, memory
// type, pages); the rest describe the model for people reading the text.
#include "app/Catalog.h"

const std::vector<std::string>& CatalogText() {
    // clang-format off
    static const std::vector<std::string> text = {
        // row 0
        "--", "00", "0", "0", "0", "NONE", "NONE", "NONE",
        "Pucklet-Ovrik", "",
        "KORVANE", "",
        "", "",
        // row 1
        "PK40", "40", "1", "16", "0", "TIME", "FILE", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 40",
        "Memory", "4096 bits of read/write memory in 16 pages of 32 bytes",
        "Features", "Clock and interval timer; file structure; debug access",
        // row 2
        "PK10", "10", "0", "0", "0", "TEMPERATURE", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 10",
        "Memory", "No user memory; a scratchpad holds the temperature reading",
        "Features", "Digital thermometer",
        // row 3
        "PK21", "21", "1", "16", "0", "TEMPREC", "FILE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 21",
        "Memory", "4096 bits of read/write memory for the temperature log",
        "Features", "Temperature logger with alarms; file structure",
        // row 4
        "PK16", "16", "0", "0", "0", "NONE", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 16",
        "Memory", "No copyable memory; a coprocessor with its own program store",
        "Features", "Programmable coprocessor",
        // row 5
        "PK18", "18", "4", "4", "0", "FILE", "CNT", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 18",
        "Memory", "4 pages of read/write memory, each with a write-cycle counter",
        "Features", "File structure; write-cycle counters; debug access",
        // row 6
        "PK1A", "1A", "4", "16", "0", "FILE", "CNT", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 1A",
        "Memory", "16 pages of read/write memory, 8 of them with write-cycle counters",
        "Features", "File structure; write-cycle counters; debug access",
        // row 7
        "PK14 ", "14", "3", "1", "1", "EE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 14",
        "Memory", "One 32-byte EEPROM page and an 8-byte one-time application register",
        "Features", "EEPROM with lockable register; debug access",
        // row 8
        "PK23 ", "23", "6", "16", "0", "FILE", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 23",
        "Memory", "16 pages of memory that is only ever read",
        "Features", "File structure",
        // row 9
        "PK11", "11", "2", "2", "1", "FILE", "UDP", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 11",
        "Memory", "2 pages of one-time programmable EPROM",
        "Features", "File structure; user data packets; debug access",
        // row 10
        "PK09 ", "09", "2", "4", "1", "FILE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 09",
        "Memory", "4 pages of one-time programmable EPROM",
        "Features", "File structure; debug access",
        // row 11
        "PK0B", "0B", "2", "64", "40", "FILE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 0B",
        "Memory", "64 pages of one-time programmable EPROM with redirection",
        "Features", "File structure; debug access",
        // row 12
        "PK0F", "0F", "2", "256", "64", "FILE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 0F",
        "Memory", "256 pages of one-time programmable EPROM with redirection",
        "Features", "File structure; debug access",
        // row 13
        "PK01", "01", "0", "0", "0", "ID", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 01",
        "Memory", "No memory; the ROM number is the whole device",
        "Features", "Identification only",
        // row 14
        "PK02", "02", "5", "3", "0", "PK02", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 02",
        "Memory", "3 pages of secure key memory, guarded by passwords",
        "Features", "Secure key store",
        // row 15
        "PK08", "08", "1", "4", "0", "FILE", "UDP", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 08",
        "Memory", "4 pages of read/write memory",
        "Features", "File structure; user data packets; debug access",
        // row 16
        "PK06", "06", "1", "16", "0", "FILE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 06",
        "Memory", "16 pages of read/write memory",
        "Features", "File structure; debug access",
        // row 17
        "PK04", "04", "1", "16", "0", "TIME", "FILE", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 04",
        "Memory", "16 pages of read/write memory beside a real-time clock",
        "Features", "Real-time clock; file structure; debug access",
        // row 18
        "PK0A", "0A", "1", "64", "0", "FILE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 0A",
        "Memory", "64 pages of read/write memory",
        "Features", "File structure; debug access",
        // row 19
        "PK0C", "0C", "1", "256", "0", "FILE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 0C",
        "Memory", "256 pages of read/write memory",
        "Features", "File structure; debug access",
        // row 20
        "PK05", "05", "0", "0", "0", "NONE", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 05",
        "Memory", "No memory; one addressable switch",
        "Features", "Addressable switch",
        // row 21
        "PK12 ", "12", "2", "4", "0", "SWITCH", "FILE", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 12",
        "Memory", "4 pages of one-time programmable EPROM beside two switches",
        "Features", "Two switches; file structure; debug access",
        // row 22
        "PK1C", "1C", "4", "4", "0", "CNT", "FILE", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 1C",
        "Memory", "4 pages of read/write memory with write-cycle counters",
        "Features", "Write-cycle counters; file structure; debug access",
        // row 23
        "PK1D", "1D", "4", "16", "0", "CNT", "FILE", "DEBUG",
        "Serial Number", "Unique 64-bit ROM number, family code 1D",
        "Memory", "16 pages of read/write memory with write-cycle counters",
        "Features", "Write-cycle counters; file structure; debug access",
        // row 24
        "PK1B", "1B", "0", "0", "0", "NONE", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 1B",
        "Memory", "No copyable memory; a battery monitor with its own registers",
        "Features", "Battery monitor",
        // row 25
        "PK20", "20", "6", "4", "0", "AD", "NONE", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 20",
        "Memory", "4 pages holding converter settings and results, read only",
        "Features", "Four-channel analog converter",
        // row 26
        "PK13", "13", "2", "16", "34", "FILE", "DEBUG", "NONE",
        "Serial Number", "Unique 64-bit ROM number, family code 13",
        "Memory", "16 pages of one-time programmable EPROM with redirection",
        "Features", "File structure; debug access",
    };
    // clang-format on
    return text;
}
