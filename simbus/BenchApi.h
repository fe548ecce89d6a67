/* The bench of the stand-in driver as the window program sees it: the device
 * files, where they lie, and the moves a person would make by hand. The
 * stand-in exports these functions beside its fourteen driver functions; the
 * program looks them up in the library it loaded, and only when that library
 * is the stand-in, so the files are read and written by the one parser that
 * the simulated bus itself uses.
 *
 * Every text is UTF-8. A function that may refuse answers 1 when it did what
 * was asked and 0 when it did not, with the reason in `message` (cut to
 * `size` bytes, always terminated); no file is then changed. */
#ifndef DUPLICON_SIMBUS_BENCHAPI_H
#define DUPLICON_SIMBUS_BENCHAPI_H

#include <stdint.h>

#if defined(_WIN32)
/* The .def file names the exports, as for the driver functions. */
#define DUPLICON_BENCH_EXPORT
#else
#define DUPLICON_BENCH_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One device file of the bench. The texts live until the visitor returns. */
typedef struct DupliconBenchEntry {
    const char* path;   /* the file, full path */
    const char* name;   /* its file name */
    int32_t onBus;      /* 1 while the file lies in bus/ */
    const char* rom;    /* sixteen digits, family code last; "" when unreadable */
    int32_t family;     /* family code, -1 when unreadable */
    int32_t memType;    /* the stand-in's memory model: 0 none, 1 to 6 */
    int32_t pages;      /* memory pages */
    const char* faults; /* the FAULT= values, one per line; "" for none */
    const char* error;  /* why the file is no device on the bench; "" when it is one */
    const char* bus;    /* the bus folder it lies in ("bus", "bus-1-2"); "" off the bus */
} DupliconBenchEntry;

/* A port with an adapter, and the bus folder it sees. */
typedef struct DupliconBenchPort {
    int32_t portType;
    int32_t portNum;
    const char* bus; /* "bus-T-P" when the port has a bus of its own, else "bus" */
} DupliconBenchPort;

/* A family the stand-in answers for with a memory model of its own. */
typedef struct DupliconBenchType {
    int32_t family;
    int32_t memType;
    int32_t pages;
} DupliconBenchType;

typedef void (*DupliconBenchVisit)(const DupliconBenchEntry* entry, void* context);
typedef void (*DupliconBenchTypeVisit)(const DupliconBenchType* type, void* context);
typedef void (*DupliconBenchPortVisit)(const DupliconBenchPort* port, void* context);

/* X(result type, name, parameter list) for each bench function.
 *
 * DupliconBenchFolder: the bench folder's path into `text`; returns the
 *   length of the whole path (more than size - 1 when it was cut).
 * DupliconBenchList: every device file, those on a bus (bus/ or bus-T-P/)
 *   first, each group in file name order; returns how many were visited.
 * DupliconBenchPlug, DupliconBenchPull: moves the file into bus/ or off its
 *   bus to spare/ in one rename that never replaces a file of the same name.
 * DupliconBenchPlugPort: moves the file onto the bus that port sees: its
 *   bus-T-P/ folder when it has one, else bus/.
 * DupliconBenchPorts: the ports with an adapter and the bus each sees;
 *   returns the count.
 * DupliconBenchDelete: removes a file that is on no bus.
 * DupliconBenchPages: the device's memory, pages times 32 bytes, as the
 *   device holds it now; returns the byte count (0 for no memory), or -1
 *   when the file is no device or `size` is too small.
 * DupliconBenchTypes: the families the stand-in models; returns the count.
 * DupliconBenchProposeRom: a ROM number of `family` that no device file of
 *   the bench has; 1, or 0 for a family the stand-in does not model.
 * DupliconBenchCreate: a blank device of the ROM's family, in bus/ or spare/.
 * DupliconBenchErrors: the bench's errors, one a line ("" for none), after a
 *   look at every file, those off the bus too; returns the length of the
 *   whole text (more than size - 1 when it was cut).
 * DupliconBenchChanges: after a look at what changed in the bench's folders,
 *   a number that stays the same as long as nothing the list and the errors
 *   would show has changed; any other number means look again. */
/* clang-format off */
#define DUPLICON_BENCH_FUNCTIONS(X)                                                         \
    X(int32_t, DupliconBenchFolder, (char* text, int32_t size))                             \
    X(int32_t, DupliconBenchList, (DupliconBenchVisit visit, void* context))                \
    X(int32_t, DupliconBenchPlug, (const char* path, char* message, int32_t size))          \
    X(int32_t, DupliconBenchPull, (const char* path, char* message, int32_t size))          \
    X(int32_t, DupliconBenchPlugPort, (const char* path, int32_t portType, int32_t portNum, char* message, int32_t size)) \
    X(int32_t, DupliconBenchPorts, (DupliconBenchPortVisit visit, void* context))           \
    X(int32_t, DupliconBenchDelete, (const char* path, char* message, int32_t size))        \
    X(int32_t, DupliconBenchPages, (const char* path, unsigned char* memory, int32_t size)) \
    X(int32_t, DupliconBenchTypes, (DupliconBenchTypeVisit visit, void* context))           \
    X(int32_t, DupliconBenchProposeRom, (int32_t family, char* rom, int32_t size))          \
    X(int32_t, DupliconBenchCreate, (const char* rom, int32_t onBus, char* message, int32_t size)) \
    X(int32_t, DupliconBenchErrors, (char* text, int32_t size))                             \
    X(int32_t, DupliconBenchChanges, (void))
/* clang-format on */

#define DUPLICON_BENCH_TYPEDEF(ret, name, params) typedef ret(*name##_fn) params;
DUPLICON_BENCH_FUNCTIONS(DUPLICON_BENCH_TYPEDEF)
#undef DUPLICON_BENCH_TYPEDEF

#ifdef __cplusplus
}
#endif

#endif

/* The library itself, and tests that link it statically, see the functions;
 * the program only ever sees the pointer types. Outside the guard above, so a
 * file may ask for them after the types were included by another header. */
#if defined(DUPLICON_BENCH_DECLARE_EXPORTS) && !defined(DUPLICON_BENCH_EXPORTS_DECLARED)
#define DUPLICON_BENCH_EXPORTS_DECLARED
#ifdef __cplusplus
extern "C" {
#endif
#define DUPLICON_BENCH_DECLARE(ret, name, params) DUPLICON_BENCH_EXPORT ret name params;
DUPLICON_BENCH_FUNCTIONS(DUPLICON_BENCH_DECLARE)
#undef DUPLICON_BENCH_DECLARE
#ifdef __cplusplus
}
#endif
#endif
