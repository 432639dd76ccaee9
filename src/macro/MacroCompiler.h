#pragma once
// The macro command language: one statement per source line, compiled into the 256 bytes of the decoder's
// macro memory (CV 257..512). Pure functions; Quandrix_Modul::compile does the files and boxes.
#include <QString>
#include <QStringList>

#include <array>

namespace macro {

inline constexpr int kMaxTokens = 10;     // keyword and nine parameters
inline constexpr int kMemoryBytes = 256;  // CV 257..512
inline constexpr int kEndByte = 255;      // unconditional END; also what an unused byte holds
inline constexpr int kProgramBytes = kMemoryBytes - 1;  // a program fits 255 bytes; the last entry stays 255

// Tokens 1..kMaxTokens (element 0 unused).
using Tokens = std::array<QString, kMaxTokens + 1>;

// Splits one source line into tokens. Upper-cases `line` in place (the listing shows it so), clears the
// table first. Returns true when at least one token was found. `count` is the number of tokens, or
// kMaxTokens + 1 when the line holds more than kMaxTokens (the surplus is dropped).
bool parser(QString& line, Tokens& tokens, int& count);

// The numeric value of a token: its leading decimal digits, 0 without any. Saturates, never wraps.
int token_value(const QString& token);

// One statement encoded. On an error CV1 = CV2 = -1 and text is the message; otherwise text is the
// listing text and CV2 is -1 when the command has no second byte.
struct Decoded {
    QString text;
    int CV1 = -1;
    int CV2 = -1;
};
Decoded decode(const Tokens& tokens, int count, const QString& line);

// The condition part of START, SKIP, WAIT and END: the five code digits (state digit and four condition
// digits), the condition's number and a message (empty when the condition is sound). maxTokens is how many
// tokens a statement with this condition may have (3 without a number, 4 with one; 0 when unknown).
struct Bedingung {
    QString code;
    int number = 0;
    QString message;
    int maxTokens = 0;
};
Bedingung decoder_bedingung(const Tokens& tokens, int count);

// Value of the bit string group & code; character i (from 1) weighs 2^(8 - i).
int CV_Val(const QString& group, const QString& code);
// 0..7 as three binary digits; any other value "".
QString aus_bin(int n);
// A whole source compiled in memory.
struct CompileResult {
    std::array<int, kMemoryBytes + 1> bytes{};  // 1..256; 255 where nothing was stored
    int stored = 0;                            // bytes stored (with an overflow: 256)
    QStringList listing;                       // the listing lines
    int errors = 0;                            // statements in error
    bool overflow = false;                     // a 256th byte was stored: the program does not fit
};
CompileResult compile_lines(const QStringList& lines);

}  // namespace macro
