// Options > Production Record...: the station's record looked up by ROM
// number, day, image, result and job, the rows shown exported as CSV, and
// their report drawn, or saved as the web page duplicon-cli report writes.
#pragma once

#include <QDialog>
#include <vector>

#include "record/Record.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TReportPage;

class TRecordForm : public QDialog {
    Q_OBJECT
public:
    // `record` stays the window's; it outlives the dialog.
    explicit TRecordForm(ProductionRecord& record, QWidget* parent = nullptr);

    QLineEdit* RomEdit = nullptr;
    QCheckBox* DayCheck = nullptr;  // unchecked: every day
    QDateEdit* DayEdit = nullptr;
    QComboBox* ImageCombo = nullptr;   // "All images", then each fingerprint
    QComboBox* ResultCombo = nullptr;  // "All results", then each word
    QLineEdit* JobEdit = nullptr;      // empty: every job, and rows of none
    QPushButton* SearchButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QTableWidget* Rows = nullptr;
    QLabel* CountLabel = nullptr;
    QTabWidget* Pages = nullptr;  // Rows, Report
    TReportPage* Report = nullptr;
    QPushButton* SaveWebPageButton = nullptr;

    // Looks the rows up again with the filters as they stand.
    void Search();
    // Writes the rows shown to `path` as CSV; false with `error`.
    bool ExportCsv(const std::string& path, std::string& error) const;
    // Works the report out for the filters as they stand (every row they
    // keep, not only the newest shown) and draws it on the Report page.
    void ShowReport();
    // Writes the report shown to `path` as a web page; false with `error`.
    bool SaveWebPage(const std::string& path, std::string& error);

private:
    void ExportClicked();
    void SaveWebPageClicked();
    RecordFilter Filter() const;
    ProductionRecord& record_;
    std::vector<RecordRow> shown_;
    bool reportShown_ = false;  // the report is of the filters as they stand
};
