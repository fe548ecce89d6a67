#include "ui/QtOperator.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "bus/Portun.h"
#include "ui/TPortForm.h"
#include "ui/Widgets.h"

namespace {

int ShowBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text,
            QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, QString::fromStdString(title), DisplayText(text), buttons, parent);
    // A port description such as "KS20U <COM1>" must not be taken for markup.
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
        box.setEscapeButton(defaultButton);
    }
    return box.exec();
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogOptions& options, bool save) {
    QFileDialog dialog(parent, QString(), QString::fromStdString(options.folder),
                       QtFileFilter(options.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a new file (its folder must exist, and an existing
    // file is only replaced after asking); opening needs an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(options.defaultExt));
    // A bare name is taken by some dialogs as relative to the working folder
    // (the build folder, the desktop's start folder), whatever folder was
    // given: the name goes in inside the folder meant.
    const QString name = QString::fromStdString(options.fileName);
    const QString folder = QString::fromStdString(options.folder);
    dialog.selectFile(folder.isEmpty() || !QDir::isRelativePath(name) ? name : QDir(folder).filePath(name));
    if (options.appends) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QWidget* QtOperator::BoxParent() const {
    // A box parented to a minimised window (an unattended run) would open
    // out of sight.
    if (mainWindow_ && mainWindow_->isVisible() && !mainWindow_->isMinimized()) return mainWindow_;
    return nullptr;
}

void QtOperator::MessageBeep(BeepKind) {
    QApplication::beep();
}

void QtOperator::PlainMessage(const std::string& text) {
    BeforeModal();
    ShowBox(BoxParent(), QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::Ok);
}

void QtOperator::WarningBox(const std::string& text, const std::string& title) {
    BeforeModal();
    ShowBox(BoxParent(), QMessageBox::Warning, title, text, QMessageBox::Ok);
}

void QtOperator::InformationBox(const std::string& text, const std::string& title) {
    BeforeModal();
    ShowBox(BoxParent(), QMessageBox::Information, title, text, QMessageBox::Ok);
}

void QtOperator::ErrorBox(const std::string& text, const std::string& title) {
    BeforeModal();
    ShowBox(BoxParent(), QMessageBox::Critical, title, text, QMessageBox::Ok);
}

bool QtOperator::RetryCancelBox(const std::string& text, const std::string& title) {
    BeforeModal();
    return ShowBox(BoxParent(), QMessageBox::Critical, title, text,
                   QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

bool QtOperator::QuestionBox(const std::string& text, const std::string& title) {
    BeforeModal();
    return ShowBox(BoxParent(), QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}

std::optional<size_t> QtOperator::ChoiceBox(const std::string& text, const std::string& title,
                                            const std::vector<std::string>& choices, size_t preselected) {
    if (choices.empty()) return std::nullopt;
    BeforeModal();
    QDialog dialog(BoxParent());
    dialog.setWindowTitle(QString::fromStdString(title));
    // As wide as a message box, so the question wraps into few lines.
    dialog.setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 56);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(DisplayText(text), &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    // Every choice in sight at once, none behind a drop-down.
    auto* list = new QListWidget(&dialog);
    for (const std::string& choice : choices) list->addItem(DisplayText(choice));
    list->setCurrentRow(static_cast<int>(std::min(preselected, choices.size() - 1)));
    list->setSpacing(2);
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);
    list->setFixedHeight((list->sizeHintForRow(0) + 2 * list->spacing()) * list->count() +
                         2 * list->frameWidth());
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return static_cast<size_t>(list->currentRow());
}

void QtOperator::ShowPortDialog(PortForm& form) {
    BeforeModal();
    form.Visible = true;
    if (TPortForm* dialog = portDialog_ ? portDialog_() : nullptr) {
        dialog->Refresh();
        dialog->exec();
    }
    form.Visible = false;
}

std::optional<std::string> QtOperator::AskSaveFileName(const FileDialogOptions& options) {
    return RunFileDialog(BoxParent(), options, true);
}

std::optional<std::string> QtOperator::AskOpenFileName(const FileDialogOptions& options) {
    return RunFileDialog(BoxParent(), options, false);
}

void QtOperator::Quit(int status) {
    if (!quitStatus_) quitStatus_ = status;
    // Leaves every running event loop, a modal dialog's included, so the
    // program ends even when told to from inside a box or the port dialog.
    QCoreApplication::exit(status);
}
