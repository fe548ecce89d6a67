// The port dialog: one tab per port type the driver describes, the chosen
// type's description and the port number. It shows the port form's state
// and hands every choice to the form's handlers; whether a port is any good
// is settled elsewhere.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

class PortForm;
class QLabel;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabBar;

class TPortForm : public QDialog {
    Q_OBJECT
public:
    explicit TPortForm(PortForm& form, QWidget* parent = nullptr);

    // Fills the tabs from the driver. False when the driver describes no
    // port type: the operator has been told and the program is ending.
    bool FormCreate();

    // Shows the form's current state.
    void Refresh();

    // Controls, named as the dialog's designer named them.
    QLabel* PortTypeLabel = nullptr;
    QLabel* AdapterLabel = nullptr;
    QSpinBox* PortNumSpin = nullptr;
    QGroupBox* AdvanceGroup = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* DateLabel = nullptr;
    QPlainTextEdit* MiscMemo = nullptr;
    QTabBar* DeviceTab = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    // Which ports of the shown type have an adapter, once the operator has
    // asked with LookButton; until then what the button does.
    QLabel* AdaptersLabel = nullptr;
    QPushButton* LookButton = nullptr;

    // Tries the ports of a type for an adapter (bus/AdapterProbe.h), only
    // when LookButton is clicked. Empty: the button is hidden.
    std::function<std::array<bool, 16>(int16_t portType)> Probe;

    // Esc and the window's close box count as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void OkButtonClick();
    void LookButtonClick();

    PortForm& form_;
    std::map<int16_t, std::array<bool, 16>> probed_;  // asked for since the dialog was shown
};
