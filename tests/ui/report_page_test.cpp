// The Production Record's Report page, offscreen: it shows the figures
// duplicon-cli report prints for the same record, its charts are drawn, and
// Save as Web Page writes the page the command line writes.
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "UiHarness.h"
#include "record/Report.h"
#include "support/ReportRecord.h"
#include "support/ScratchFolder.h"
#include "ui/TRecordForm.h"
#include "ui/TReportPage.h"

namespace {

std::string RunCli(const QStringList& arguments, int& status) {
    QProcess cli;
    cli.start(QStringLiteral(DUPLICON_TEST_CLI), arguments);
    if (!cli.waitForFinished(60000)) {
        status = -1;
        return "";
    }
    status = cli.exitCode();
    return cli.readAllStandardOutput().toStdString();
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page without the moment it was made, which is all two pages of one
// record may differ in.
std::string Timeless(const std::string& html) {
    return std::regex_replace(html, std::regex(" Made [^<]*\\."), "");
}

TEST(ReportPage, ShowsTheCommandLinesFiguresAndSavesItsPage) {
    const std::filesystem::path folder = ScratchFolder("report-page");
    const std::string file = (folder / "record.sqlite3").string();
    ASSERT_EQ(MakeReportRecord(file), "");
    std::string error;
    std::unique_ptr<ProductionRecord> record = SqliteRecord::Open(file, error);
    ASSERT_TRUE(record) << error;

    TRecordForm form(*record);
    form.DayCheck->setChecked(true);
    form.DayEdit->setDate(QDate(2026, 12, 15));
    form.Search();
    form.Pages->setCurrentWidget(form.Report);
    form.resize(1000, 800);
    form.show();
    QApplication::processEvents();

    // The totals the page shows, by their words.
    std::map<std::string, std::string> shown;
    for (const auto& [words, value] : form.Report->Totals)
        if (words->isVisible()) shown[words->text().toLower().toStdString()] = value->text().toStdString();

    int status = 0;
    const std::string text =
        RunCli({QStringLiteral("report"), QStringLiteral("--record"), QString::fromStdString(file),
                QStringLiteral("--day"), QStringLiteral("2026-12-15")},
               status);
    ASSERT_EQ(status, 0) << text;
    // "  copies                                                 6"
    std::map<std::string, std::string> printed;
    const auto totals = text.find("Totals\n------\n");
    ASSERT_NE(totals, std::string::npos) << text;
    std::istringstream lines(text.substr(totals + 14));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex("  (.*?\\S) {2,}(\\S.*)"))) << line;
        printed[m[1]] = m[2];
    }
    EXPECT_EQ(shown, printed);
    EXPECT_EQ(shown["copies"], std::to_string(ReportRecordFigures::copies));
    EXPECT_EQ(form.Report->Failures->rowCount(), ReportRecordFigures::failed);
    EXPECT_EQ(form.Report->Images->rowCount(), 2);
    // A name that would be markup in a rich label is shown as it is.
    bool awkward = false;
    for (int r = 0; r < form.Report->Images->rowCount(); ++r)
        awkward = awkward || form.Report->Images->item(r, 0)->text() == QString::fromUtf8(kAwkwardImage);
    EXPECT_TRUE(awkward);

    // The charts are drawn: the verified bars' green is on the page.
    const QImage charts = form.Report->Charts->grab().toImage();
    ASSERT_FALSE(charts.isNull());
    int green = 0;
    for (int y = 0; y < charts.height(); y += 2)
        for (int x = 0; x < charts.width(); x += 2)
            green += charts.pixelColor(x, y) == QColor(0x2e, 0x7d, 0x32);
    EXPECT_GT(green, 100);
    form.grab().save(QString::fromStdString((folder / "report-page.png").string()));

    const std::string saved = (folder / "saved.html").string(), written = (folder / "written.html").string();
    ASSERT_TRUE(form.SaveWebPage(saved, error)) << error;
    RunCli({QStringLiteral("report"), QStringLiteral("--record"), QString::fromStdString(file),
            QStringLiteral("--day"), QStringLiteral("2026-12-15"), QStringLiteral("--html"),
            QString::fromStdString(written)},
           status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Timeless(Slurp(saved)), Timeless(Slurp(written)));
    EXPECT_NE(Slurp(saved).find("data-figure=\"copies\""), std::string::npos);
}

}  // namespace
