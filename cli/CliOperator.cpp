/*
 * Answers the copy engine's messages and questions without anybody at a window. The message boxes
 * go through Record, which appends to one growing event list before it decides whether to print;
 * TakeNew then hands a command the part of that list it has not seen. Port questions are cancelled
 * with a printed explanation, and a save dialog gets an answer set beforehand.
 */
#include "cli/CliOperator.h"

#include "bus/Portun.h"
#include "cli/Console.h"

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
    // taken_ is an index into events, so the list may only grow between calls: with 3 taken and 2
    // added since, this copies entries 3 and 4.
    std::vector<OperatorEvent> fresh(events.begin() + static_cast<std::ptrdiff_t>(taken_), events.end());
    taken_ = events.size();
    return fresh;
}

void CliOperator::Record(OperatorEvent::Kind kind, const std::string& text) {
    events.push_back({kind, text});
    // The event is stored before this test, so a command that turned echo off still finds it
    // through TakeNew.
    if (!echo) return;
    // A refused device stays on the bus and is met again at every step; one
    // line for it is enough.
    if (kind == OperatorEvent::Plain && text == lastShown_) return;
    // Any message shown replaces the remembered one, so plain A, A, warning B, A prints A, B, A.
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

std::string CliOperator::PortFailure(const std::string& engineText) const {
    const std::string port = portGiven.empty() ? "the stored port" : "port " + portGiven;
    // rfind with position 0 matches only at the start, which makes this a prefix test on the
    // engine's wording; any other text gets the answer about a silent adapter.
    if (engineText.rfind("Could not get access", 0) == 0)
        return "duplicon-cli: " + port +
               " could not be opened: there is no adapter on it, or another program holds it. "
               "Connect the adapter or close the other program, or give another port with --port TYPE:NUM "
               "(the types are listed by 'duplicon-cli ports').";
    return "duplicon-cli: " + port +
           " could not be verified: no adapter answers there. Check that the adapter is connected to it, "
           "or give another port with --port TYPE:NUM (the types are listed by 'duplicon-cli ports').";
}

bool CliOperator::RetryCancelBox(const std::string& text, const std::string&) {
    // Nobody is there to pick another port: cancel, and say so in the
    // terminal's words rather than ask the window program's question.
    events.push_back({OperatorEvent::RetryCancel, text});
    // Printed without going through Record, so it shows even with echo off, while the event keeps
    // the engine's own text.
    Complain(PortFailure(text));
    return false;
}

void CliOperator::ShowPortDialog(PortForm& form) {
    if (portGiven.empty())
        Complain(
            "duplicon-cli: no port is stored yet: give one with --port TYPE:NUM "
            "(the types are listed by 'duplicon-cli ports').");
    else
        Complain("duplicon-cli: port " + portGiven +
                 " is not a port of the driver: give one of the types 'duplicon-cli ports' lists.");
    form.CancelButtonClick();
}

std::optional<std::string> CliOperator::AskSaveFileName(const FileDialogOptions&) {
    auto answer = saveAnswer;
    // An answer serves one dialog only; the next one gets nullopt unless a new path was set.
    saveAnswer.reset();
    return answer;
}

std::optional<std::string> CliOperator::AskOpenFileName(const FileDialogOptions&) {
    return std::nullopt;
}

// Only records the request, with the status as decimal text; the process is not ended here.
void CliOperator::Quit(int status) {
    events.push_back({OperatorEvent::Quit, std::to_string(status)});
}

void CliOperator::Say(const std::string& line) const {
    if (!quiet) console::Say(line);
}

void CliOperator::Complain(const std::string& line) {
    console::Complain(line);
}
