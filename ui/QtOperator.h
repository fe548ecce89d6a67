// The operator as the windows meet them: real message boxes, the port
// dialog and the file dialogs, all modal.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/Operator.h"

class TPortForm;

// The application title: the plain messages' title, and the program name.
inline constexpr const char* ApplicationTitle = "Duplicon";

class QtOperator : public Operator {
public:
    // Boxes are centred over `window` while it is shown; before that (the
    // start-up messages) they stand alone.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    // Where ShowPortDialog finds its dialog, which may be built only then;
    // the port form's own state is what it shows and what its buttons change.
    void SetPortDialog(std::function<TPortForm*()> dialog) { portDialog_ = std::move(dialog); }

    // Runs before every modal box or dialog, so the window behind it shows
    // the state the box speaks of (a message comes in the middle of a step).
    void SetBeforeModal(std::function<void()> render) { beforeModal_ = std::move(render); }

    // The first status the application was told to end with.
    std::optional<int> QuitStatus() const { return quitStatus_; }

    void MessageBeep(BeepKind kind) override;
    void PlainMessage(const std::string& text) override;
    void WarningBox(const std::string& text, const std::string& title) override;
    void InformationBox(const std::string& text, const std::string& title) override;
    void ErrorBox(const std::string& text, const std::string& title) override;
    bool RetryCancelBox(const std::string& text, const std::string& title) override;
    bool QuestionBox(const std::string& text, const std::string& title) override;
    std::optional<size_t> ChoiceBox(const std::string& text, const std::string& title,
                                    const std::vector<std::string>& choices, size_t preselected) override;
    void ShowPortDialog(PortForm& form) override;
    std::optional<std::string> AskSaveFileName(const FileDialogOptions& options) override;
    std::optional<std::string> AskOpenFileName(const FileDialogOptions& options) override;
    void Quit(int status) override;

private:
    QWidget* BoxParent() const;
    void BeforeModal() const {
        if (beforeModal_) beforeModal_();
    }

    QPointer<QWidget> mainWindow_;
    std::function<TPortForm*()> portDialog_;
    std::optional<int> quitStatus_;
    std::function<void()> beforeModal_;
};

// "Pucklet File|*.PKF" (description, bar, patterns separated by ';', the
// pairs themselves separated by bars) as Qt writes it: "Pucklet File (*.PKF)".
QString QtFileFilter(const std::string& filter);
