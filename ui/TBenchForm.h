// The Bench window of the simulated bus: every device file of the bench,
// on the bus first, with the moves a person would otherwise make in a file
// manager. Exists only when the loaded driver is the stand-in; every read
// and write of a device file goes through the stand-in's bench functions.
#pragma once

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/BenchClient.h"

class Operator;
struct TypeCatalog;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class TPagesView;

// What "New blank device..." asks for.
struct NewDeviceChoice {
    std::string rom;
    bool onBus = false;
};

// The question of "New blank device...": a type the stand-in models, a ROM
// number (a fresh one of the type's family is proposed) and where it goes.
class TNewDeviceDialog : public QWidget {
    Q_OBJECT
public:
    TNewDeviceDialog(const BenchClient& bench, const TypeCatalog& catalog, QWidget* parent = nullptr);

    QComboBox* TypeCombo = nullptr;  // item data: the family code
    QLineEdit* RomEdit = nullptr;
    QCheckBox* OnBusCheck = nullptr;

    NewDeviceChoice Choice() const;
    // Shows the question as a modal dialog; nullopt when it was cancelled.
    std::optional<NewDeviceChoice> Ask();

private:
    void Propose();
    const BenchClient& bench_;
};

class TBenchForm : public QWidget {
    Q_OBJECT
public:
    TBenchForm(const BenchTable& table, const TypeCatalog& catalog, Operator& op, QWidget* parent = nullptr);
    ~TBenchForm() override;

    // Lists the bench afresh; the selection stays on the same file.
    void Refresh();
    // Lists the bench again if anything it shows changed since the last list.
    void Follow();

Q_SIGNALS:
    // The bench was listed: by Refresh, or by a look that found a change.
    void Listed();

public:
    const std::vector<BenchEntry>& Entries() const { return entries_; }
    // The row of the file called `name`, -1 when there is none.
    int RowOf(const std::string& name) const;

    // What the buttons do to the selected row.
    void PlugSelected();
    void PullSelected();
    void DeleteSelected();
    void ShowPagesOfSelected();
    void NewDevice();
    void OpenFolder();

    // The Delete question and the New blank device dialog; tests answer them.
    std::function<bool(const QString& question)> AskDelete;
    std::function<std::optional<NewDeviceChoice>(TNewDeviceDialog& dialog)> AskNewDevice;

    // Places the window beside `main`, right of it where the screen allows,
    // else left of it, else both side by side in the middle; never off the
    // screen, and narrowed where the screen is too small for both.
    void PlaceBeside(QWidget& main);
    // Opens a folder in the desktop's file manager; false when none did.
    // Tests replace it.
    std::function<bool(const QString& folder)> OpenFolderWith = [](const QString& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };

    QLabel* FolderLabel = nullptr;
    // The bench's errors, whole, one a line; hidden when there are none.
    // The bench's errors: a box that wraps anywhere, since a file's path has
    // no blank to break at, and scrolls when there are many.
    QPlainTextEdit* ErrorsText = nullptr;
    QPushButton* OpenFolderButton = nullptr;
    QTableWidget* DeviceTable = nullptr;
    QPushButton* PlugButton = nullptr;
    QPushButton* PullButton = nullptr;
    QPushButton* PagesButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* NewButton = nullptr;
    // The look at the bench's folders, over and over while the window is
    // shown: files moved by hand, by duplicon-cli or by a pull fault show as
    // they happen. A copy rewrites its device file at every step, a gang
    // several at once; one look follows them all.
    QTimer* FollowTimer = nullptr;
    TPagesView* PagesView = nullptr;  // the last "Show pages" window

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A bus the Plug question offers: the shared one, or a port's own.
    struct PlugChoice {
        std::string label, bus;
        std::optional<BenchPort> port;  // none for the shared bus
    };
    std::vector<PlugChoice> PlugChoices() const;
    // The Bus column: "shared", "port 1:2", or the folder off the bus.
    QString BusText(const BenchEntry& e) const;
    QString BusTip(const BenchEntry& e, const std::vector<BenchPort>& ports) const;
    const BenchEntry* Selected() const;
    void SelectionChanged();
    void Report(const BenchResult& result, const char* what);

    BenchClient bench_;
    const TypeCatalog& catalog_;
    Operator& op_;
    std::string folder_;
    std::vector<BenchEntry> entries_;
    std::vector<BenchPort> ports_;
    std::string errors_;
    std::optional<int32_t> listedChanges_;  // the stand-in's Changes() when last listed
    // The bus chosen at the last Plug question, marked at the next one for
    // the rest of the session.
    std::string lastPlugBus_;
};

// A device's pages, read-only, in the Source tab's grid style: the page
// list with the packets found in it, and one page's bytes as coloured cells.
class TPagesView : public QWidget {
    Q_OBJECT
public:
    TPagesView(const BenchEntry& entry, const std::vector<uint8_t>& memory, QWidget* parent = nullptr);
    ~TPagesView() override;

    void ShowRow(int row);

    class QListWidget* PageList = nullptr;
    std::vector<QLabel*> ByteLabels, IndexLabels;
    struct Model;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape closes the window, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fit();
    std::unique_ptr<Model> model_;
};
