// Everything the operator must see or answer goes through this interface.
// The window layer implements it with real message boxes; tests implement it
// with a scripted operator that records what was shown and gives preset
// answers. The core never touches a widget.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

class PortForm;

enum class BeepKind {
    Default,      // MB_OK: before type messages and on success
    Exclamation,  // MB_ICONWARNING: before warnings
    Error,        // MB_ICONERROR: before port failures
};

struct FileDialogOptions {
    std::string filter = "Pucklet File|*.PKF";
    std::string defaultExt = "PKF";
    std::string fileName = "DEFAULT.PKF";
    std::string folder;  // folder shown at open
    // The file chosen is added to, never replaced: no question about
    // replacing one that exists.
    bool appends = false;
};

class Operator {
public:
    virtual ~Operator() = default;

    virtual void MessageBeep(BeepKind kind) = 0;
    // Modal message with an OK button, titled with the application title,
    // without an icon.
    virtual void PlainMessage(const std::string& text) = 0;
    // Modal system boxes with an OK button and the given title.
    virtual void WarningBox(const std::string& text, const std::string& title) = 0;
    virtual void InformationBox(const std::string& text, const std::string& title) = 0;
    virtual void ErrorBox(const std::string& text, const std::string& title) = 0;
    // Modal error box with Retry and Cancel; true for Retry.
    virtual bool RetryCancelBox(const std::string& text, const std::string& title) = 0;
    // Modal question with Yes and No, No the default (Return and Escape
    // answer No); true for Yes.
    virtual bool QuestionBox(const std::string& text, const std::string& title) = 0;
    // Modal choice of one of `choices`, the one at `preselected` marked at
    // open (Return takes it); the index chosen, nullopt for Cancel (Escape).
    // An operator who cannot be asked (the command line, a check) declines,
    // so nothing is ever chosen in their name.
    virtual std::optional<size_t> ChoiceBox(const std::string& /*text*/, const std::string& /*title*/,
                                            const std::vector<std::string>& /*choices*/,
                                            size_t /*preselected*/) {
        return std::nullopt;
    }

    // Shows the port dialog modally and returns once it is closed. The
    // operator's choices reach the form through its handlers
    // (DeviceTabChange, spin value, OkButtonClick, CancelButtonClick).
    virtual void ShowPortDialog(PortForm& form) = 0;

    // File dialogs; nullopt when the operator cancels.
    virtual std::optional<std::string> AskSaveFileName(const FileDialogOptions& options) = 0;
    virtual std::optional<std::string> AskOpenFileName(const FileDialogOptions& options) = 0;

    // A message of the program's own (not one of the system's boxes) in an
    // unattended run, where nobody is there to close a box: it goes to
    // standard error, and the exit status says the rest.
    virtual void UnattendedMessage(const std::string& text) {
        std::fputs((text + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    // The application is told to end with this exit status.
    virtual void Quit(int status) = 0;
};
