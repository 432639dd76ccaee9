#pragma once
// The seven parameter dialogs of the macro editor and the answers they give through MacroFragen. Each
// dialog takes its presets from, and leaves its answer in, the dialog variables; it is shown without
// modality and the asker pumps events until the dialog's OK flag is set. The presets are put into the
// controls once per question (typed input survives switching windows). Closing a dialog by its frame
// answers like OK; where OK refuses (no condition kind, a red number) the close is ignored too, so the
// asker never waits without end.
#include "macro/MacroFragen.h"
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <memory>

class Program;

// The dialogs' variables: presets in, answers out, one OK flag per dialog.
struct DialogVariablen {
    bool Marke_OK = false;
    int Marke_Nr = 0;  // 1..3 label, 4 start
    bool Para_OK = false;
    int Para_Bedingung = 0, Para_Zustand = 0, Para_Wert = 0, Para_Befehl = 0;
    QString Para_Text, Para_Beschreibung;
    bool Var_OK = false;
    int Var_Nr = 0, Var_Wert = 0;
    bool Dir_OK = false;
    int Dir_Wert = 0;
    bool Speed_OK = false;
    int Speed_Wert = 0;
    bool AusgFkt_OK = false;
    int AusgFkt_Modus = 0, AusgFkt_Nr = 0, AusgFkt_Zustand = 0;
    bool Freeze_OK = false;
    int Freeze_Bits = 0;
};

// What the seven dialogs share: the OK button, F1, the close that answers like OK, the help context.
class MacroDialog : public plat::Form {
public:
    static constexpr int kHilfe = 100260;

    MacroDialog(Program& prg, DialogVariablen& v, plat::Form* owner, const QString& name, const QString& caption);

    // Puts the presets of the variables into the controls; once per question, before the dialog shows.
    virtual void voreinstellen() = 0;
    // Takes the answer into the variables, sets the OK flag and hides; does nothing while it refuses.
    virtual void OKBut_Click() = 0;
    // Widens the dialog until its frame can show the whole caption; the controls stay centred.
    void captionPlatz();

    void Form_KeyUp(int& keyCode, int shift) override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;

protected:
    // The dialog's OK flag.
    virtual bool okFlag() const = 0;
    // Sets the flag and hides the dialog.
    void answered(bool& flag);
    Program& prg_;
    DialogVariablen& v_;
};

class Quandrix_Marke : public MacroDialog {
public:
    Quandrix_Marke(Program& prg, DialogVariablen& v, plat::Form* owner);
    plat::ControlArray<plat::OptionButton> Marke;  // [0] "1" .. [2] "3", [3] "Start"
    plat::CommandButton OKBut;
    void voreinstellen() override;
    void OKBut_Click() override;

protected:
    bool okFlag() const override { return v_.Marke_OK; }
};

class Quandrix_ParaWin : public MacroDialog {
    std::unique_ptr<plat::ControlTable> table_;  // first: the references below point into it

public:
    Quandrix_ParaWin(Program& prg, DialogVariablen& v, plat::Form* owner);
    ~Quandrix_ParaWin() override;
    plat::ControlArray<plat::OptionButton>& BedingungOpt;  // [1]..[14] condition kinds
    plat::ControlArray<plat::OptionButton>& Zustand;       // [2k-2]/[2k-1]: states of kind k, in Frame<k>
    plat::ControlArray<plat::TextBox>& ParaTxt;            // [0]..[3] kinds 8..11, [5] kind 13
    plat::ComboBox& VarNrCombo;                            // flag number of kind 12
    plat::CommandButton& OKBut;
    void voreinstellen() override;
    void OKBut_Click() override;
    void BedingungOpt_Click(int k);
    void ParaTxt_Change(int i);
    void VarNrCombo_Change();
    // The chosen kind, 0 for none.
    int gewaehlt();

protected:
    bool okFlag() const override { return v_.Para_OK; }
};

class Quandrix_Variable : public MacroDialog {
public:
    Quandrix_Variable(Program& prg, DialogVariablen& v, plat::Form* owner);
    plat::Label Label1;
    plat::ComboBox VarNrCombo;
    plat::ControlArray<plat::OptionButton> VarVal;  // [0] "= 0", [1] "= 1"
    plat::CommandButton OKBut;
    void voreinstellen() override;
    void OKBut_Click() override;
    void VarNrCombo_Change();

protected:
    bool okFlag() const override { return v_.Var_OK; }
};

class Quandrix_Dir : public MacroDialog {
public:
    Quandrix_Dir(Program& prg, DialogVariablen& v, plat::Form* owner);
    plat::ControlArray<plat::OptionButton> Dir;  // [0] backward, [1] forward, [2] reverse
    plat::CommandButton OKBut;
    void voreinstellen() override;
    void OKBut_Click() override;

protected:
    bool okFlag() const override { return v_.Dir_OK; }
};

class Quandrix_Speed : public MacroDialog {
public:
    Quandrix_Speed(Program& prg, DialogVariablen& v, plat::Form* owner);
    plat::Label Label1;
    plat::TextBox FstTxt;
    plat::CommandButton OKBut;
    void voreinstellen() override;
    void OKBut_Click() override;
    void FstTxt_Change();

protected:
    bool okFlag() const override { return v_.Speed_OK; }
};

class Quandrix_AusgFkt : public MacroDialog {
public:
    Quandrix_AusgFkt(Program& prg, DialogVariablen& v, plat::Form* owner);
    plat::ComboBox AusFktNrCombo;
    plat::ControlArray<plat::OptionButton> Zstd;  // [0] off, [1] on, [2] toggle
    plat::CommandButton OKBut;
    void voreinstellen() override;
    void OKBut_Click() override;
    void AusFktNrCombo_Change();

protected:
    bool okFlag() const override { return v_.AusgFkt_OK; }
};

class Quandrix_Freeze : public MacroDialog {
public:
    Quandrix_Freeze(Program& prg, DialogVariablen& v, plat::Form* owner);
    plat::ControlArray<plat::CheckBox> FrChk;  // [0] speed step, [1] direction, [2] functions
    plat::CommandButton OKBut;
    void voreinstellen() override;
    void OKBut_Click() override;

protected:
    bool okFlag() const override { return v_.Freeze_OK; }
};

// The questions answered by the dialogs: presets into the variables, OK flag cleared, the dialog shown
// and waited for (plat::ShowAndWait), the answer read back. Dialogs are made on first use.
class MacroDialoge : public macro::MacroFragen {
public:
    MacroDialoge(Program& prg, plat::Form& owner);
    ~MacroDialoge() override;

    // What the questions and answers left in the variables: the presets, the flags, the parameter texts.
    const DialogVariablen& variablen() const { return v; }
    // A condition question's presets into the variables, as bedingung() puts them before the dialog shows.
    void vorgeben(const macro::ParaFrage& f);
    // Ends the dialog wait as if the dialog had answered: only for a caller that must not stay in a wait
    // whose dialog cannot answer (a test that failed while it was open).
    void alle_beantworten();

    Quandrix_Marke& marke_win();
    Quandrix_ParaWin& para_win();
    Quandrix_Variable& variable_win();
    Quandrix_Dir& dir_win();
    Quandrix_Speed& speed_win();
    Quandrix_AusgFkt& ausgfkt_win();
    Quandrix_Freeze& freeze_win();

    bool marke(int& nr, bool startWaehlbar) override;
    bool bedingung(macro::ParaFrage& frage) override;
    bool variable(int& nr, int& wert) override;
    bool richtung(int& wert) override;
    bool fahrstufe(int& wert) override;
    bool ausgang_funktion(int modus, int& nr, int& zustand) override;
    bool einfrieren(int& bits) override;

private:
    DialogVariablen v;
    bool warte(MacroDialog& dialog, bool& flag);
    template <class D>
    D& make(std::unique_ptr<D>& slot);

    Program& prg_;
    plat::Form& owner_;
    std::unique_ptr<Quandrix_Marke> marke_;
    std::unique_ptr<Quandrix_ParaWin> para_;
    std::unique_ptr<Quandrix_Variable> variable_;
    std::unique_ptr<Quandrix_Dir> dir_;
    std::unique_ptr<Quandrix_Speed> speed_;
    std::unique_ptr<Quandrix_AusgFkt> ausgfkt_;
    std::unique_ptr<Quandrix_Freeze> freeze_;
};
