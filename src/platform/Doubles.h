#pragma once
// Test doubles of the platform services that have no real counterpart in a test run.
#include "platform/Services.h"

#include <QStringList>
#include <deque>

namespace plat {

// Records every box; answers from a script, else with a safe default (the first button, but Cancel for
// Retry/Cancel so an unscripted retry loop ends).
class ScriptedMessageBoxes : public MessageBoxes {
public:
    struct Box {
        QString prompt;
        int style;
        QString title;
    };
    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;

    std::vector<Box> boxes;
    std::deque<int> answers;
    std::deque<QString> inputs;
    QStringList inputPrompts;
    // Called for every box before the script is consulted; may answer (return > 0) or act (e.g. press a button).
    std::function<int(const Box&)> onBox;

    QStringList prompts() const;
    bool saw(const QString& prompt) const;
    static int defaultAnswer(int style);
};

// Answers every dialog with the next scripted name; no value, or an empty script, is a cancel.
class ScriptedFileDialogs : public FileDialogs {
public:
    std::optional<QString> ChooseOpen(const QString& title, const QString& filter, const QString& preset) override;
    std::optional<QString> ChooseSave(const QString& title, const QString& filter, const QString& preset) override;
    std::deque<std::optional<QString>> names;
    QStringList titles;
    QStringList filters;
    QStringList presets;
};

class TestExit : public ProgramExit {
public:
    [[noreturn]] void End() override;
    int ends = 0;
};

}  // namespace plat
