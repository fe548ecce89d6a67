// Options > Production Record...: the filters find the rows a person asks
// for, and the export holds exactly the rows shown.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <algorithm>

#include "UiHarness.h"
#include "record/SqliteRecord.h"
#include "support/ScratchFolder.h"
#include "ui/TRecordForm.h"

namespace {

TEST(RecordForm, FindsByRomDayImageAndResultAndExportsWhatItShows) {
    const std::filesystem::path folder = ScratchFolder("record-form");
    // Removed after the form and the record let go of the database: Windows
    // removes no file that is still open.
    struct RemovedLast {
        std::filesystem::path folder;
        ~RemovedLast() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } removedLast{folder};
    std::string error;
    std::unique_ptr<ProductionRecord> record =
        SqliteRecord::Open((folder / "record.sqlite3").string(), error);
    ASSERT_TRUE(record) << error;
    auto add = [&](const std::string& rom, Result result, const std::string& fingerprint) {
        RunContext run;
        run.command = "write";
        run.fingerprint = fingerprint;
        run.station = "bench-1";
        DeviceRecord d;
        d.rom = rom;
        d.result = result;
        ASSERT_TRUE(record->Add(run, d)) << record->Error();
    };
    const std::string a(64, 'a'), b(64, 'b');
    add("5500000000A0020C", Result::Verified, a);
    add("5500000000A0030C", Result::Failed, a);
    add("5500000000A0020C", Result::Refused, b);

    TRecordForm form(*record);
    EXPECT_EQ(form.Rows->rowCount(), 3);
    EXPECT_EQ(form.ImageCombo->count(), 3);  // all, and the two images

    form.RomEdit->setText(QStringLiteral("5500000000a0020c"));
    form.Search();
    ASSERT_EQ(form.Rows->rowCount(), 2);
    EXPECT_EQ(form.Rows->item(0, 3)->text(), QStringLiteral("refused"));  // newest first

    form.ImageCombo->setCurrentIndex(form.ImageCombo->findData(QString::fromStdString(a)));
    form.Search();
    ASSERT_EQ(form.Rows->rowCount(), 1);
    EXPECT_EQ(form.Rows->item(0, 3)->text(), QStringLiteral("verified"));

    form.RomEdit->clear();
    form.ResultCombo->setCurrentText(QStringLiteral("failed"));
    form.DayCheck->setChecked(true);
    form.DayEdit->setDate(QDate::currentDate());
    form.Search();
    ASSERT_EQ(form.Rows->rowCount(), 1);
    EXPECT_EQ(form.Rows->item(0, 1)->text(), QStringLiteral("5500000000A0030C"));
    const std::string csv = (folder / "export.csv").string();
    ASSERT_TRUE(form.ExportCsv(csv, error)) << error;
    const std::string text = SimBench::ReadFile(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find(",5500000000A0030C,"), std::string::npos) << text;

    form.DayEdit->setDate(QDate::currentDate().addDays(-1));
    form.Search();
    EXPECT_EQ(form.Rows->rowCount(), 0);
    EXPECT_FALSE(form.ExportButton->isEnabled());
}

}  // namespace
