/*
 * Test doubles for message boxes, input boxes, file dialogs and program exit. Each message box is
 * recorded first and then answered by the onBox hook if it returns a positive value, else by the
 * front of the answers queue, else by defaultAnswer. File dialogs record their title, filter and
 * preset, then pop the next scripted name, where an empty optional or an empty queue means cancel.
 * End counts the call and throws, so the run unwinds instead of continuing past it.
 */
#include "platform/Doubles.h"

namespace plat {

// The low three bits of the style choose the button set, and defaultButtonIndex gives which button
// Return presses. For example, vbYesNoCancel with the third button as default answers vbCancel,
// and with the second, vbNo.
int ScriptedMessageBoxes::defaultAnswer(int style) {
    // A box whose Return presses a later button answers with that button.
    if (const std::size_t later = defaultButtonIndex(style); later > 0) {
        switch (style & 7) {
        case vbOKCancel: return vbCancel;
        case vbAbortRetryIgnore: return later == 1 ? vbRetry : vbIgnore;
        case vbYesNoCancel: return later == 1 ? vbNo : vbCancel;
        case vbYesNo: return vbNo;
        case vbRetryCancel: return vbCancel;
        default: break;
        }
    }
    // The first button of the set, except Retry/Cancel; an unknown set answers vbOK.
    switch (style & 7) {
    case vbOKCancel: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel:
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbCancel;
    default: return vbOK;
    }
}

int ScriptedMessageBoxes::MsgBox(const QString& prompt, int style, const QString& title) {
    // The box is stored before any answer is chosen, so onBox receives it through boxes.back(),
    // and prompts() and saw() list it however it is answered.
    boxes.push_back({prompt, style, title});
    if (onBox) {
        EventNest nest;  // what a test does while the box is up happens inside the box's event loop
        const int a = onBox(boxes.back());
        // Zero or a negative value from onBox falls through to the script.
        if (a > 0) return a;
    }
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    return defaultAnswer(style);
}

// The title is ignored; with no scripted input the caller's default text comes back unchanged.
QString ScriptedMessageBoxes::InputBox(const QString& prompt, const QString&, const QString& defaultText) {
    inputPrompts << prompt;
    if (inputs.empty()) return defaultText;
    QString s = inputs.front();
    inputs.pop_front();
    return s;
}

QStringList ScriptedMessageBoxes::prompts() const {
    QStringList l;
    for (const auto& b : boxes) l << b.prompt;
    return l;
}

bool ScriptedMessageBoxes::saw(const QString& prompt) const { return prompts().contains(prompt); }

// All three arguments are recorded even when the call cancels, so the lists stay aligned with the
// calls.
std::optional<QString> ScriptedFileDialogs::ChooseOpen(const QString& title, const QString& filter,
                                                       const QString& preset) {
    titles << title;
    filters << filter;
    presets << preset;
    if (names.empty()) return std::nullopt;
    // A queued empty optional is consumed and cancels this call only.
    const bool chosen = names.front().has_value();
    const QString n = chosen ? *names.front() : QString();
    names.pop_front();
    if (!chosen) return std::nullopt;
    return n;
}

std::optional<QString> ScriptedFileDialogs::ChooseSave(const QString& title, const QString& filter,
                                                       const QString& preset) {
    // Save shares the queue and the records with Open, so a test scripts both kinds in one
    // sequence.
    return ChooseOpen(title, filter, preset);
}

void TestExit::End() {
    ++ends;
    throw ProgramEnded();
}

}  // namespace plat
