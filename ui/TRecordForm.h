// Options > Production Record...: the station's record looked up by ROM
// number, day, image and result, and the rows shown exported as CSV.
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
    QPushButton* SearchButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QTableWidget* Rows = nullptr;
    QLabel* CountLabel = nullptr;

    // Looks the rows up again with the filters as they stand.
    void Search();
    // Writes the rows shown to `path` as CSV; false with `error`.
    bool ExportCsv(const std::string& path, std::string& error) const;

private:
    void ExportClicked();
    ProductionRecord& record_;
    std::vector<RecordRow> shown_;
};
