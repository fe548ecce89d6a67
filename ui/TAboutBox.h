// The About box: the program's name and version, and the version texts of
// the driver as they were when the program started.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // With the driver's version texts as AboutVersionRows gave them; showing
    // the box again shows the same rows.
    TAboutBox(const std::string& programName, const std::vector<std::string>& versionRows,
              QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* OvrikLabel = nullptr;
    QListWidget* VersionList = nullptr;
    QPushButton* OKButton = nullptr;

    // Shows the box without holding up the main window.
    void ShowBox();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitVersionRows(QWidget* panel);
};
