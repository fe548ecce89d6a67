#include "cli/CliOperator.h"

#include <iostream>

#include "bus/Portun.h"

namespace {
// The driver's messages break lines as LF CR; a terminal wants plain LF.
std::string TerminalText(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}
}  // namespace

std::vector<OperatorEvent> CliOperator::TakeNew() {
    std::vector<OperatorEvent> fresh(events.begin() + static_cast<std::ptrdiff_t>(taken_), events.end());
    taken_ = events.size();
    return fresh;
}

void CliOperator::Record(OperatorEvent::Kind kind, const std::string& text) {
    events.push_back({kind, text});
    // A refused device stays on the bus and is met again at every step; one
    // line for it is enough.
    if (kind == OperatorEvent::Plain && text == lastShown_) return;
    lastShown_ = text;
    if (kind == OperatorEvent::Information)
        Say(TerminalText(text));
    else
        Complain(TerminalText(text));
}

void CliOperator::PlainMessage(const std::string& text) {
    Record(OperatorEvent::Plain, text);
}
void CliOperator::WarningBox(const std::string& text, const std::string&) {
    Record(OperatorEvent::Warning, text);
}
void CliOperator::InformationBox(const std::string& text, const std::string&) {
    Record(OperatorEvent::Information, text);
}
void CliOperator::ErrorBox(const std::string& text, const std::string&) {
    Record(OperatorEvent::Error, text);
}

bool CliOperator::RetryCancelBox(const std::string& text, const std::string&) {
    // Nobody is there to pick another port: cancel.
    Record(OperatorEvent::RetryCancel, text);
    return false;
}

void CliOperator::ShowPortDialog(PortForm& form) {
    Complain("No usable port: give one with --port TYPE:NUM (see 'duplicon-cli ports').");
    form.CancelButtonClick();
}

std::optional<std::string> CliOperator::AskSaveFileName(const FileDialogOptions&) {
    auto answer = saveAnswer;
    saveAnswer.reset();
    return answer;
}

std::optional<std::string> CliOperator::AskOpenFileName(const FileDialogOptions&) {
    return std::nullopt;
}

void CliOperator::Quit(int status) {
    events.push_back({OperatorEvent::Quit, std::to_string(status)});
}

void CliOperator::Say(const std::string& line) const {
    if (!quiet) std::cout << line << std::endl;
}

void CliOperator::Complain(const std::string& line) {
    std::cerr << line << std::endl;
}
