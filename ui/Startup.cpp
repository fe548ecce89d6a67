#include "ui/Startup.h"

#include <QMessageBox>
#include <QStringList>

#include "bus/Driver.h"
#include "ui/Pictures.h"
#include "ui/QtOperator.h"
#include "ui/TAboutBox.h"
#include "ui/TPkGenForm.h"
#include "ui/TPortForm.h"

ProgramWindows::ProgramWindows(GenGlob& glob, Operator& op, const StartOptions& options) : core_(glob, op) {
    core_.SetSimulated(options.simulated);
    core_.ProgramFolder = options.programFolder;
    mainForm_ = std::make_unique<TPkGenForm>(core_, options.args);
    // The About box takes its caption from the program name that the main
    // window's start-up has just set.
    aboutBox_ = std::make_unique<TAboutBox>(glob.ProgramName, glob.Driver);
    mainForm_->SetAboutBox(aboutBox_.get());
    portDialog_ = std::make_unique<TPortForm>(core_.Port);
    if (!core_.Terminated()) portDialog_->FormCreate();
    mainForm_->Render();
}

ProgramWindows::~ProgramWindows() {
    portDialog_.reset();
    aboutBox_.reset();
    mainForm_.reset();
}

void ProgramWindows::Show() {
    if (core_.StartMinimized)
        mainForm_->showMinimized();
    else
        mainForm_->show();
    // Every window exists now; the first tick comes from the message loop.
    mainForm_->StartCycle();
}

int RunDuplicon(QApplication& app) {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setWindowIcon(ProgramIcon());

    GenGlob glob;
    const std::string folder = ProgramDirectory();
    const DriverLoad load = LoadDriver(folder, glob.Driver);
    if (!load.ok) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle),
                        QString::fromStdString(load.error), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 2;
    }

    StartOptions options;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) options.args.push_back(arguments[i].toStdString());
    options.simulated = load.simulated;
    options.programFolder = folder;

    QtOperator op;
    ProgramWindows windows(glob, op, options);
    op.SetMainWindow(&windows.MainForm());
    op.SetBeforeModal([&windows] { windows.MainForm().Render(); });
    op.SetPortDialog(&windows.PortDialog());
    if (windows.Ended()) return op.QuitStatus().value_or(windows.Core().ExitStatus());

    windows.Show();
    return app.exec();
}
