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

class ScriptedFileDialogs : public FileDialogs {
public:
    QString ShowOpen(const QString& title, const QString& filter, const QString& preset) override;
    QString ShowSave(const QString& title, const QString& filter, const QString& preset) override;
    std::deque<QString> names;  // empty, or an empty name next: cancelled, the preset comes back
    QStringList titles;
};

class TestExit : public ProgramExit {
public:
    [[noreturn]] void End() override;
    int ends = 0;
};

}  // namespace plat
