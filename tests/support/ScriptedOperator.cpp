/*
 * Plays the operator by logging each signal as a line in `events` and answering from queues that
 * tests fill beforehand. Message, question and choice boxes go through Modal, which also runs the
 * test's hook; the file and port dialogs log directly and do not run it. Each answer is used once,
 * from the front of its queue, and an empty queue falls back to a fixed default.
 */
#include "support/ScriptedOperator.h"

#include <algorithm>

#include "bus/Portun.h"

void ScriptedOperator::Modal(const std::string& line) {
    // Recorded before the hook runs, so the hook finds its own line already in `events`.
    events.push_back(line);
    if (onModal) onModal(line);
}

void ScriptedOperator::MessageBeep(BeepKind kind) {
    switch (kind) {
        case BeepKind::Default:
            events.push_back("beep:default");
            break;
        case BeepKind::Exclamation:
            events.push_back("beep:exclamation");
            break;
        case BeepKind::Error:
            events.push_back("beep:error");
            break;
    }
}

void ScriptedOperator::PlainMessage(const std::string& text) {
    Modal("plain:" + text);
}

void ScriptedOperator::WarningBox(const std::string& text, const std::string& title) {
    Modal("warning:" + title + ":" + text);
}

void ScriptedOperator::InformationBox(const std::string& text, const std::string& title) {
    Modal("info:" + title + ":" + text);
}

void ScriptedOperator::ErrorBox(const std::string& text, const std::string& title) {
    Modal("error:" + title + ":" + text);
}

bool ScriptedOperator::RetryCancelBox(const std::string& text, const std::string& title) {
    // The hook runs before the queue is looked at, so it can still supply the answer to this very
    // box.
    Modal("retrycancel:" + title + ":" + text);
    if (retryAnswers.empty()) return false;
    const bool answer = retryAnswers.front();
    retryAnswers.pop_front();
    return answer;
}

bool ScriptedOperator::QuestionBox(const std::string& text, const std::string& title) {
    Modal("question:" + title + ":" + text);
    if (questionAnswers.empty()) return false;
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

std::optional<size_t> ScriptedOperator::ChoiceBox(const std::string& text, const std::string& title,
                                                  const std::vector<std::string>& choices,
                                                  size_t preselected) {
    Modal("choice:" + title + ":" + text);
    // Added after the hook has run; during the hook the last entry is still the previous question.
    choicesAsked.push_back({title, text, choices, preselected});
    if (choiceAnswers.empty()) {
        // A preselected index outside the list marks nothing, so the box counts as cancelled.
        if (preselected < choices.size()) return preselected;
        return std::nullopt;
    }
    const std::string answer = choiceAnswers.front();
    choiceAnswers.pop_front();
    if (answer.empty()) return std::nullopt;
    const auto found = std::find(choices.begin(), choices.end(), answer);
    if (found == choices.end()) {
        events.push_back("choice-not-offered:" + answer);
        return std::nullopt;
    }
    // The answer is a label but the caller gets its index: "B" among "A" and "B" gives 1.
    return static_cast<size_t>(found - choices.begin());
}

void ScriptedOperator::ShowPortDialog(PortForm& form) {
    events.push_back("portdialog");
    form.Visible = true;
    if (!portDialogActions.empty()) {
        // Taken off the queue before it runs, so the action may queue further actions or open the
        // dialog again without disturbing itself.
        auto action = std::move(portDialogActions.front());
        portDialogActions.pop_front();
        action(form);
    } else {
        form.OkButtonClick();
    }
    form.Visible = false;
}

std::optional<std::string> ScriptedOperator::AskSaveFileName(const FileDialogOptions& options) {
    events.push_back("save-dialog");
    lastFileDialog = options;
    if (fileAnswers.empty()) return std::nullopt;
    // The queued entry may itself be nullopt, which cancels this dialog while later answers stay
    // in line. Save and open dialogs share the one queue.
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedOperator::AskOpenFileName(const FileDialogOptions& options) {
    events.push_back("open-dialog");
    lastFileDialog = options;
    if (fileAnswers.empty()) return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

void ScriptedOperator::Quit(int status) {
    events.push_back("quit:" + std::to_string(status));
    // The first status is kept: after Quit(1) and Quit(0) it is 1, though both calls are in
    // `events`.
    if (!quitStatus) quitStatus = status;
}

std::vector<std::string> ScriptedOperator::Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

int ScriptedOperator::Count(const std::string& line) const {
    // Compares whole lines, unlike Matching, so a box's title and text must be given too.
    return static_cast<int>(std::count(events.begin(), events.end(), line));
}
