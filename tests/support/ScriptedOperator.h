// The operator as tests play it: records everything the program shows, and
// answers modal questions from a script.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Operator.h"

class ScriptedOperator : public Operator {
public:
    // Every signal as one line: "beep:default", "beep:exclamation",
    // "beep:error", "plain:<text>", "warning:<title>:<text>",
    // "info:<title>:<text>", "error:<title>:<text>", "retrycancel:<title>:<text>",
    // "question:<title>:<text>", "choice:<title>:<text>",
    // "portdialog", "save-dialog", "open-dialog", "quit:<status>".
    std::vector<std::string> events;

    // Answers, taken from the front; when empty: Retry = false (Cancel),
    // the port dialog is closed with OK, file dialogs are cancelled.
    std::deque<bool> retryAnswers;
    // Yes/No questions; when empty, No (the box's default).
    std::deque<bool> questionAnswers;
    // Choices, by the label of the one to take; "" is Cancel, and a label
    // not offered cancels too (with "choice-not-offered:<label>"). When
    // empty, the choice marked at open (Return).
    std::deque<std::string> choiceAnswers;
    struct AskedChoice {
        std::string title, text;
        std::vector<std::string> choices;
        size_t preselected = 0;
    };
    std::vector<AskedChoice> choicesAsked;
    std::deque<std::function<void(PortForm&)>> portDialogActions;
    std::deque<std::optional<std::string>> fileAnswers;
    // Runs whenever a modal message is shown (plain, warning, info, error),
    // for tests that look at the program's state while a box is open.
    std::function<void(const std::string&)> onModal;

    std::optional<int> quitStatus;

    void MessageBeep(BeepKind kind) override;
    void PlainMessage(const std::string& text) override;
    // Recorded as "stderr:text"; never modal.
    void UnattendedMessage(const std::string& text) override { events.push_back("stderr:" + text); }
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

    // Events whose line starts with `prefix`.
    std::vector<std::string> Matching(const std::string& prefix) const;
    int Count(const std::string& line) const;
    void Clear() { events.clear(); }

    std::optional<FileDialogOptions> lastFileDialog;

private:
    void Modal(const std::string& line);
};
