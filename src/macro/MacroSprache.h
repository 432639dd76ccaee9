#pragma once
// The macro language known once: its conditions (word, code bits, state, number with its range and range
// message, the condition dialog's captions, the descriptions), its commands (keyword, palette number, the
// numbers they take) and the texts a row of the editor shows. The compiler, the decompiler, the row builder
// and the condition dialog read these; none of them keeps a copy.
#include <QString>

namespace macro {

// ---- conditions ---------------------------------------------------------------------------------------

// How the condition dialog takes a condition's number.
enum class Eingabe { Keine, Box, Liste };

struct Bedingungsart {
    int art;                      // the condition dialog's option and a row's field Bedingung (1..14)
    const char* wort;             // the word in the source, lower case; "" for the unconditional end
    int code;                     // the four condition bits of a start, skip, wait or end byte; -1 for none
    bool mitZustand;              // takes a state 0/1
    Eingabe zahl;                 // how its number is entered; Keine: it has no number
    int min, max;                 // the number's range
    const char* bereichsMeldung;  // the compiler's message for a number outside it, before the token
    const char* caption;          // the condition dialog's option caption
    const char* zustand[2];       // the dialog's captions of state 0 and state 1
    const char* text[2];          // the description by state; the number and `nachZahl` follow where it has one
    const char* nachZahl[2];
};

inline constexpr int kBedingungen = 14;
inline constexpr int kZeit = 13;   // the timed wait: a number, no state, a command byte of its own
inline constexpr int kImmer = 14;  // the unconditional end

// Kind 1..14; nullptr outside.
const Bedingungsart* bedingung_art(int art);
// The kind of a source word in any letter case ("FUNCTION"); nullptr for none.
const Bedingungsart* bedingung_mit_wort(const QString& wort);
// The kind of the four condition bits of a byte (0..15); nullptr for the codes the language does not have.
const Bedingungsart* bedingung_mit_code(int code);

// The option caption of kind k; empty outside 1..14.
QString bedingung_caption(int k);
// The two state captions of kind k; empty for a kind without a state.
QString zustand_caption(int k, int zustand);
// Kinds with a number (8..13; 12 takes it from the flag list).
bool hat_zahl(int k);
// The number's range of kind k.
int zahl_min(int k);
int zahl_max(int k);

// Who asks for a condition's or a row's texts. The condition dialog's answer makes a wait wait "auf" its
// condition and calls the unconditional end " Macro Ende!"; rows read from the decoder's memory, and the end
// row of a new macro, keep "wenn" and say "Ablauf Ende!".
enum class Herkunft { Dialog, Speicher };

struct ParaTexte {
    QString Text;          // the parameter text: "(fahrbit,0)", "(function,1,5)", "(time,,7)", "" for kind 14
    QString Beschreibung;  // the German description ("wenn Lok steht"; a wait's answer reads "auf Lok steht")
};
// The texts of condition kind k (1..14) with its state and number, for the command `befehl`; empty texts
// for another k.
ParaTexte bedingung_texte(int k, int zustand, int wert, int befehl, Herkunft h = Herkunft::Dialog);

// ---- commands -----------------------------------------------------------------------------------------

// Palette numbers of the commands (a row's field Befehl).
enum Befehl : int {
    kStart = 3, kEnde = 4, kSkip = 5, kSprung = 7, kSetzeVariable = 8, kWarte = 9, kRichtung = 10,
    kFahrstufe = 11, kNothalt = 12, kAusgang = 13, kFunktion = 14, kEinfrieren = 15, kFahrstufeSpeichern = 16,
    kFahrstufeLaden = 17,
};

// The largest numbers the commands take (the smallest is 0).
inline constexpr int kMaxAusgang = 7;
inline constexpr int kMaxFunktion = 44;
inline constexpr int kMaxFahrstufe = 255;
inline constexpr int kMaxVariable = 7;
inline constexpr int kMaxMarke = 3;      // labels m1: .. m3:
inline constexpr int kSprungStart = 4;   // the jump target "Start": the loop

// The source keyword of a command, lower case ("start"); the jump's depends on its target. Empty for none.
QString befehl_wort(int befehl, int wert = 0);
// The command of a keyword in any letter case ("LOOP" and "JMP" are both the jump); 0 for none.
int befehl_mit_wort(const QString& wort);
// The label of a label word in any letter case ("M2:" is 2); 0 for none.
int marke_mit_wort(const QString& wort);

// The command bytes of the macro memory.
inline constexpr int kByteAusgang = 0;              // 000 ss nnn: state bits, output
inline constexpr int kByteFunktion = 32;            // 001 ss 000, then the function
inline constexpr int kByteNothalt = 64;
inline constexpr int kByteFahrstufe = 65;           // then the speed step
inline constexpr int kByteFahrstufeLaden = 66;
inline constexpr int kByteFahrstufeSpeichern = 67;
inline constexpr int kByteRichtung = 80;            // + 0 backward, 1 forward, 2 reverse
inline constexpr int kByteEinfrieren = 88;          // + the freeze bits
inline constexpr int kByteSchleife = 224;           // the loop; + k the jump to label k
inline constexpr int kByteMarke = 228;              // + k: label k
inline constexpr int kByteWarteZeit = 232;          // then the time
inline constexpr int kByteSetzeVariable = 254;      // then 16 + 8 x value + flag
inline constexpr int kByteEnde = 255;               // the unconditional end
// The three high bits of a start, skip, wait or end byte (its state bit and condition code follow); -1 for
// another command. And the command of such bits; 0 for none.
int bedingungs_gruppe(int befehl);
int befehl_der_gruppe(int gruppe);

// "Fahrstufe,Fahrtrichtung" ... of the freeze bits 0..7 ("Fehler" for none).
QString freeze_text(int bits);
// "warte " t x 0.2 " Sek." in German notation, computed with integers ("1,4").
QString wait_text(int t);

// A label's text ("m1:") and picture, and the picture of a jump to target 1..4.
QString marke_text(int nr);
int marke_bild(int nr);
int sprung_bild(int ziel);

// ---- a row's texts ------------------------------------------------------------------------------------

struct ZeilenTexte {
    QString Kommando;      // the keyword
    QString ParamText;     // written directly behind it in the source
    QString Beschreibung;  // the description the grid shows
};
// The texts of a row of command `befehl` with the values a row holds for it (Bedingung, Zustand, Wert as
// MacroZeile keeps them). A condition the language does not have reads "unbekannte Bedingung" with no
// parameter text (an end gets "()", so its line cannot pass for the unconditional end).
ZeilenTexte zeilen_texte(int befehl, int bedingung, int zustand, int wert, Herkunft h);

}  // namespace macro
