// The Bench window's fixture, shared by the files that test the window by
// theme.
#pragma once

#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <string>

#include "UiHarness.h"
#include "simbus/SimControl.h"
#include "ui/TBenchForm.h"

// The one QApplication of the test program is made by mainwindow_test.cpp.

// Files of the demo set.
const char* const kDemoPk0A = "PK0A-blank.pkd";
const char* const kDemoPk1A = "PK1A-blank.pkd";
const char* const kDemoSourceFile = "PK04-source.pkd";

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Outside an anonymous namespace: GoogleTest holds every BenchWindowTest
// case, in whichever file, to one fixture type.
class BenchWindowTest : public WindowTest {
protected:
    // The demo set, as a newcomer's first start makes it.
    void UseDemoBench() {
        ASSERT_EQ(simbus::CreateDemoBench(bench.Folder().string()), "");
        bench.Reload();
    }

    TBenchForm& Bench(ProgramWindows& windows) {
        TBenchForm* form = windows.BenchForm();
        EXPECT_NE(form, nullptr);
        return *form;
    }

    // Selects the row of the file `name` and clicks `button`.
    static void Click(TBenchForm& form, const std::string& name, QPushButton* TBenchForm::*button) {
        const int row = form.RowOf(name);
        ASSERT_GE(row, 0) << name;
        form.DeviceTable->selectRow(row);
        ASSERT_TRUE((form.*button)->isEnabled()) << name;
        (form.*button)->click();
    }

    static QString Cell(const TBenchForm& form, const std::string& name, int column) {
        const int row = form.RowOf(name);
        if (row < 0) return QStringLiteral("<no row>");
        return form.DeviceTable->item(row, column)->text();
    }

    std::string RomOf(const TBenchForm& form, const std::string& name) {
        const int row = form.RowOf(name);
        return row < 0 ? std::string() : form.Entries()[static_cast<size_t>(row)].rom;
    }
};

enum { ColWhere, ColBus, ColFile, ColRom, ColDevice, ColMemory, ColFaults };
