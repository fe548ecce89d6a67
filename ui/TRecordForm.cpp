/*
 * Lets the operator filter the production record, list the matching rows, and turn them into a CSV
 * file or a report. The filter fields are read in one place, Filter, and both Search and
 * ShowReport start from it. Search stores its rows in shown_, which fills the table and is what
 * ExportCsv writes. The report is a separate, costlier query, so reportShown_ records whether it
 * has been worked out since the last search: Search clears it, and opening the Report page or
 * saving the web page works it out when it is missing.
 */
#include "ui/TRecordForm.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "record/RecordText.h"
#include "record/Report.h"
#include "store/AtomicFile.h"
#include "store/RunLog.h"
#include "ui/TReportPage.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The newest rows first, and no more than a window can show usefully.
constexpr size_t kMostRows = 5000;

}  // namespace

// The closing call to Search reads the filter fields and writes Rows, CountLabel, ExportButton and
// Pages, so it has to stay after all of them are made. It also means the window opens with rows
// already listed.
TRecordForm::TRecordForm(ProductionRecord& record, QWidget* parent) : QDialog(parent), record_(record) {
    setWindowTitle(QStringLiteral("Production Record"));
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout();
    RomEdit = new QLineEdit(this);
    RomEdit->setPlaceholderText(QStringLiteral("ROM number"));
    RomEdit->setMaxLength(16);
    DayCheck = new QCheckBox(QStringLiteral("&Day:"), this);
    DayEdit = new QDateEdit(QDate::currentDate(), this);
    DayEdit->setCalendarPopup(true);
    DayEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Matches the unchecked box: toggled fires only on a change, so the connection below would not
    // set this first state.
    DayEdit->setEnabled(false);
    ImageCombo = new QComboBox(this);
    ImageCombo->addItem(QStringLiteral("All images"));
    // The visible text holds only the first 16 characters and the row count, as in
    // "0123456789abcdef  (12)"; the whole fingerprint travels as item data, which Filter reads.
    // The list is taken once, when the dialog is made.
    for (const auto& [fingerprint, count] : record_.Summary({}).byImage)
        ImageCombo->addItem(Q(fingerprint.substr(0, 16) + "  (" + std::to_string(count) + ")"),
                            Q(fingerprint));
    ResultCombo = new QComboBox(this);
    ResultCombo->addItem(QStringLiteral("All results"));
    // The item text is more than a label: Filter passes it back through ResultFromWord, so it has
    // to remain exactly what ResultWord gives.
    for (Result r : {Result::Verified, Result::Written, Result::Matches, Result::Refused, Result::Failed,
                     Result::VerifyFailed, Result::Interrupted, Result::Read})
        ResultCombo->addItem(Q(std::string(ResultWord(r))));
    JobEdit = new QLineEdit(this);
    JobEdit->setPlaceholderText(QStringLiteral("Job"));
    SearchButton = new QPushButton(QStringLiteral("&Search"), this);
    SearchButton->setDefault(true);
    filters->addWidget(RomEdit);
    filters->addWidget(DayCheck);
    filters->addWidget(DayEdit);
    filters->addWidget(ImageCombo);
    filters->addWidget(ResultCombo);
    filters->addWidget(JobEdit);
    filters->addWidget(SearchButton);
    layout->addLayout(filters);

    Pages = new QTabWidget(this);
    // The eight columns follow the order of cells[] in Search, whose loop also counts to 8; a new
    // column has to be added in all three places.
    Rows = new QTableWidget(0, 8, this);
    Rows->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("ROM"), QStringLiteral("Type"),
                                     QStringLiteral("Result"), QStringLiteral("Reason"),
                                     QStringLiteral("Image"), QStringLiteral("Station"),
                                     QStringLiteral("Port")});
    Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    Rows->verticalHeader()->hide();
    Rows->horizontalHeader()->setStretchLastSection(true);
    Pages->addTab(Rows, QStringLiteral("&Rows"));
    Report = new TReportPage(this);
    Pages->addTab(Report, QStringLiteral("R&eport"));
    layout->addWidget(Pages);

    auto* bottom = new QHBoxLayout();
    CountLabel = new QLabel(this);
    ExportButton = new QPushButton(QStringLiteral("&Export CSV..."), this);
    SaveWebPageButton = new QPushButton(QStringLiteral("Save as &Web Page..."), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    bottom->addWidget(CountLabel, 1);
    bottom->addWidget(ExportButton);
    bottom->addWidget(SaveWebPageButton);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(980, 620);

    connect(DayCheck, &QCheckBox::toggled, DayEdit, &QWidget::setEnabled);
    connect(SearchButton, &QPushButton::clicked, this, &TRecordForm::Search);
    connect(RomEdit, &QLineEdit::returnPressed, this, &TRecordForm::Search);
    connect(ExportButton, &QPushButton::clicked, this, &TRecordForm::ExportClicked);
    connect(JobEdit, &QLineEdit::returnPressed, this, &TRecordForm::Search);
    connect(SaveWebPageButton, &QPushButton::clicked, this, &TRecordForm::SaveWebPageClicked);
    // A report reads every row the filters keep: worked out when it is
    // looked at, not at each search of the rows.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
        // Going back and forth between the pages costs nothing more: the figures are worked out on
        // the first look after a search, then kept.
        if (Pages->widget(index) == Report && !reportShown_) ShowReport();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    Search();
}

// A field left empty or at its first entry leaves its part of the filter unrestricted. Index 0 of
// both combos is the "All" entry, hence the tests for an index above 0.
RecordFilter TRecordForm::Filter() const {
    RecordFilter f;
    // Spaces and letter case are forgiven: " 28ab " is looked up as "28AB". The job further down
    // is trimmed too, but its case counts.
    f.rom = RomEdit->text().trimmed().toUpper().toStdString();
    if (DayCheck->isChecked()) {
        const QDate day = DayEdit->date();
        // LocalDay may give no range for a date; from and to then keep their defaults.
        if (const auto range = LocalDay(day.year(), day.month(), day.day())) {
            f.from = range->first;
            f.to = range->second;
        }
    }
    if (ImageCombo->currentIndex() > 0) f.fingerprint = ImageCombo->currentData().toString().toStdString();
    if (ResultCombo->currentIndex() > 0) f.result = ResultFromWord(ResultCombo->currentText().toStdString());
    f.job = JobEdit->text().trimmed().toStdString();
    return f;
}

void TRecordForm::Search() {
    RecordFilter f = Filter();
    f.limit = kMostRows;
    // Kept beyond this call because ExportCsv writes these rows without asking the record again.
    shown_ = record_.List(f);
    Rows->setRowCount(static_cast<int>(shown_.size()));
    for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
        const RecordRow& row = shown_[static_cast<size_t>(i)];
        const std::string cells[] = {row.time,          row.device.rom,
                                     row.device.type,   RecordResultText(row),
                                     row.device.reason, row.run.fingerprint.substr(0, 16),
                                     row.run.station,   row.run.port};
        for (int c = 0; c < 8; ++c) Rows->setItem(i, c, new QTableWidgetItem(Q(cells[c])));
    }
    Rows->resizeColumnsToContents();
    // A list of exactly kMostRows may or may not have been cut short, so 5000 rows are announced
    // as the newest 5000 and 4999 simply as "4999 rows".
    CountLabel->setText(shown_.size() >= kMostRows ? QStringLiteral("The newest %1 rows").arg(shown_.size())
                                                   : QStringLiteral("%1 rows").arg(shown_.size()));
    ExportButton->setEnabled(!shown_.empty());
    // Cleared before the page is looked at: an open Report page is redrawn at once, a hidden one
    // waits until it is opened or saved.
    reportShown_ = false;
    if (Pages->currentWidget() == Report) ShowReport();
}

void TRecordForm::ShowReport() {
    // Title and figures come from the same filter, so they describe the same rows. reportShown_ is
    // set last, once the page really holds them.
    const RecordFilter f = Filter();
    ReportOptions options;
    options.title = ReportTitle(f);
    options.generated = IsoTime(std::time(nullptr));
    Report->Show(MakeReport(record_, f, options));
    reportShown_ = true;
}

bool TRecordForm::SaveWebPage(const std::string& path, std::string& error) {
    // The Report page may not have been opened since the last search; its figures are what gets
    // written, so they have to be there first.
    if (!reportShown_) ShowReport();
    return WriteFileAtomically(path, ReportHtml(Report->Figures()), error);
}

void TRecordForm::SaveWebPageClicked() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save as Web Page"), QStringLiteral("production-report.html"),
        QStringLiteral("Web pages (*.html *.htm);;All files (*)"));
    // An empty path means the operator cancelled, which is no error.
    if (path.isEmpty()) return;
    std::string error;
    if (!SaveWebPage(path.toStdString(), error))
        QMessageBox::critical(this, QStringLiteral("Production Record"), Q(error));
}

// Writes shown_, so filter fields edited since the last search do not change the file, and the
// kMostRows limit applies to it as well. The whole text is built in memory and handed over in one
// piece; with no rows it is the header line alone.
bool TRecordForm::ExportCsv(const std::string& path, std::string& error) const {
    std::string text = std::string(kRecordCsvHeader) + "\r\n";
    for (const RecordRow& row : shown_) text += RecordCsvLine(row) + "\r\n";
    return WriteFileAtomically(path, text, error);
}

void TRecordForm::ExportClicked() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"),
                                                      QStringLiteral("production-record.csv"),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty()) return;
    std::string error;
    if (!ExportCsv(path.toStdString(), error))
        QMessageBox::critical(this, QStringLiteral("Production Record"), Q(error));
}
