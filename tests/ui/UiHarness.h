// What every window test needs: one QApplication for the whole test
// program, and a bench whose settings files live in its own folder, so no
// test reads or writes the settings of the person running it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/ScratchRegistry.h"
#include "support/ScriptedOperator.h"
#include "support/SimBench.h"
#include "ui/Startup.h"
#include "ui/TPkGenForm.h"

// The stand-in's bench functions, taken directly from the linked library, as
// the program takes them from the loaded one.
#define DUPLICON_BENCH_DECLARE_EXPORTS
#include "simbus/BenchApi.h"

inline BenchTable StaticBenchTable() {
    BenchTable table;
#define DUPLICON_BENCH_FILL(ret, name, params) table.name = &::name;
    DUPLICON_BENCH_FUNCTIONS(DUPLICON_BENCH_FILL)
#undef DUPLICON_BENCH_FILL
    return table;
}

// A 16-page image whose bytes follow `step` and `offset`, so a copy is told
// from a blank, and one image from another, by its file alone.
inline std::string SixteenPageImage(int step, int offset) {
    std::string image;
    for (int page = 0; page < 16; ++page) {
        char line[16];
        std::snprintf(line, sizeof line, "Page %03d=", page);
        image += line;
        for (int i = 0; i < 32; ++i) {
            std::snprintf(line, sizeof line, "%02X ", (page * 32 + i * step + offset) % 256);
            image += line;
        }
        image += "\n";
    }
    return image;
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // ctest sets the platform; a test run by hand gets the same.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        // The test's own bench is the bus this program reaches: its ports are
        // held apart from those of window tests running beside it, and the
        // workers a gang starts find the same bench.
        qputenv("DUPLICON_BENCH", QByteArray::fromStdString(bench.Folder().string()));
        qputenv("DUPLICON_USER_SETTINGS", QByteArray::fromStdString(UserSettings()));
        qputenv("DUPLICON_MACHINE_SETTINGS",
                QByteArray::fromStdString((bench.Folder() / "machine.reg").string()));
        qputenv("DUPLICON_RECORD", QByteArray::fromStdString((bench.Folder() / "record.sqlite3").string()));
    }

    ~WindowTest() override { qunsetenv("DUPLICON_BENCH"); }

    std::string UserSettings() const { return (bench.Folder() / "user.reg").string(); }

    // The user's settings as the program keeps them: a settings file, or on
    // Windows the scratch registry that stands in for the user's own. Text in
    // the registry export format.
    void WriteUserSettings(const std::string& text) {
#if defined(_WIN32)
        registry_.Import(text);
#else
        SimBench::WriteFile(UserSettings(), text);
#endif
    }
    std::string StoredUserSettings() const {
#if defined(_WIN32)
        return registry_.Export("HKEY_CURRENT_USER\\Software\\Korvane\\Duplicon\\3.10");
#else
        return SimBench::ReadFile(UserSettings());
#endif
    }

    // On the stand-in, as the program starts where no driver is installed;
    // `bench` is what the program found in the loaded library.
    std::unique_ptr<ProgramWindows> Start(const std::vector<std::string>& args = {},
                                          std::optional<BenchTable> benchFunctions = StaticBenchTable(),
                                          bool simulated = true) {
        StartOptions options;
        options.args = args;
        options.simulated = simulated;
        options.bench = benchFunctions;
        options.programFolder = bench.Folder().string();
        return std::make_unique<ProgramWindows>(bench.Glob(), op, options);
    }

    // Steps the window's timer handler until `done` holds; false when it
    // never did within `limit` steps.
    static bool TickUntil(TPkGenForm& form, const std::function<bool()>& done, int limit = 5000) {
        for (int i = 0; i < limit && !done(); ++i) form.IdleTimerTimer();
        return done();
    }

    SimBench bench;
    ScriptedOperator op;
#if defined(_WIN32)
    // The program keeps its settings in the registry there: a scratch one,
    // never the user's own.
    ScratchRegistry registry_;
#endif
};
