// The operator at a terminal: messages become plain lines, questions get the
// answers a script needs (never a dialog), and every signal is kept so the
// command can react to what the copy engine reported.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Operator.h"

struct OperatorEvent {
    enum Kind { Plain, Warning, Information, Error, RetryCancel, Quit } kind;
    std::string text;
};

class CliOperator : public Operator {
public:
    bool quiet = false;
    // Messages of the copy cycle are shown as they come; a command that
    // words them itself, with the device they concern, turns this off.
    bool echo = true;
    // The port given with --port ("TYPE:NUM"), empty when the stored one is
    // used: the port messages name it.
    std::string portGiven;
    // Path the next save dialog answers with.
    std::optional<std::string> saveAnswer;

    std::vector<OperatorEvent> events;
    // Events since the last call.
    std::vector<OperatorEvent> TakeNew();

    void MessageBeep(BeepKind) override {}
    void PlainMessage(const std::string& text) override;
    void WarningBox(const std::string& text, const std::string& title) override;
    void InformationBox(const std::string& text, const std::string& title) override;
    void ErrorBox(const std::string& text, const std::string& title) override;
    bool RetryCancelBox(const std::string& text, const std::string& title) override;
    // Nothing the command line runs asks; a question would be answered No,
    // its default.
    bool QuestionBox(const std::string&, const std::string&) override { return false; }
    void ShowPortDialog(PortForm& form) override;
    std::optional<std::string> AskSaveFileName(const FileDialogOptions& options) override;
    std::optional<std::string> AskOpenFileName(const FileDialogOptions& options) override;
    void Quit(int status) override;

    // A line for the person at the terminal (suppressed by --quiet).
    void Say(const std::string& line) const;
    // A message that always shows, on the error stream.
    static void Complain(const std::string& line);
    // The terminal's wording of a port that failed: the port, the likely
    // cause, what to do. `engineText` is the window program's question.
    std::string PortFailure(const std::string& engineText) const;

private:
    void Record(OperatorEvent::Kind kind, const std::string& text);
    size_t taken_ = 0;
    std::string lastShown_;
};
