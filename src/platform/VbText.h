#pragma once
// Number conversions with the rules of the classic BASIC runtime that every file format and input
// box of the program shares. Files written here must read back in the Windows program and vice
// versa, so the texts follow its formats to the character.
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace plat {

// ---- parsing ---------------------------------------------------------------------------------

// Leading number of a text. Blanks, tabs and line feeds are ignored wherever they stand ("1 2" is
// 12); then an optional sign, digits with "." as decimal point, an optional exponent ("E" or "D",
// with an optional sign). "&H" followed by hex digits is a hexadecimal number: values up to FFFF
// are 16-bit two's complement ("&HFFFF" is -1), up to FFFFFFFF 32-bit two's complement; longer
// ones keep their unsigned value. Reading stops at the first character that does not fit.
// Returns false (value 0) when the text does not start with a number. A value beyond the range
// of double is clamped to +-max (the classic runtime stopped with an overflow).
bool ParseLeadingNumber(const QString& text, double& value);

// The same, 0 when the text does not start with a number: Val(" 12abc") = 12, Val("COM3") = 0.
double Val(const QString& text);

// Digits 0-9 only (an empty text too): what the number boxes accept while typing. The number a
// command takes from a box is WholeNumberIn's.
bool AllDigits(const QString& text);

enum class Digits { Decimal, Hex };

// No limit on the number of digits: leading zeros are fine ("0007" is 7).
inline constexpr int AnyLength = 0;

// A whole number and nothing else, the one rule of every window's number boxes and of the files that
// hold plain numbers: the whole text is a number lo..hi of at least one and at most maxDigits digits
// (leading zeros count), no blank, no sign. `out` is set only when it is.
bool WholeNumberIn(const QString& text, Digits digits, int lo, int hi, int& out, int maxDigits = AnyLength);

// The value of one hex digit (either case), -1 for any other character.
int HexDigit(QChar c);

// The number of a text's leading digits 0-9, saturated at `cap` (>= 0); 0 when it starts with none:
// LeadingDigits("12ab", 255) = 12, LeadingDigits("99999", 255) = 255, LeadingDigits("-5", 255) = 0.
int LeadingDigits(const QString& text, int cap);

// "The hexadecimal number of a text": its leading hex digits (either case) after leading blanks,
// 0 when none. Saturates at FFFFFFFF.
long HexVal(const QString& text);

// ---- rounding --------------------------------------------------------------------------------

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Clamped to the
// range of int; NaN gives 0.
int RoundHalfEven(double value);

// value rounded to `decimals` places (0..15), halves to even, as the classic Round(x, n).
double Round(double value, int decimals);

// To a 16-bit integer, halves to even. False (value untouched) outside -32768..32767 or for NaN:
// where the classic runtime stopped with an overflow, the caller decides what to do.
bool CIntChecked(double value, int16_t& out);
// The same, clamped to -32768..32767 (NaN gives 0).
int CInt(double value);

// To a 32-bit integer, halves to even; false outside -2147483648..2147483647 or for NaN.
bool CLngChecked(double value, int32_t& out);
// The same, clamped to the 32-bit range (NaN gives 0).
long CLng(double value);

// ---- formatting ------------------------------------------------------------------------------

// Signed-blank decimal: " 5", "-5", " .5", "-.25", " 1.5", " 1E+15", " 1E-05". Fifteen
// significant digits, no trailing zeros, no zero before the point of a fraction.
QString Str(double value);

// Plain decimal: Str without the sign blank ("5", "-5", ".5"). Numbers of write records.
QString PlainDecimal(double value);

// The system's number format (German: "," as decimal separator): "2", "1,4", "0,5", "-3,25".
// With decimals >= 0 the value is first rounded to that many places (halves to even), so
// Format(1.45, 1) = "1,4" and Format(2.0, 1) = "2". Used for elapsed-time texts.
QString Format(double value, int decimals = -1);

// Upper-case hexadecimal. Negative values in 32-bit two's complement (Hex(-1) = "FFFFFFFF").
QString Hex(long value);

// At least two upper-case hex digits: 5 -> "05", 255 -> "FF", 256 -> "100". Negative values are
// 16-bit two's complement (-1 -> "FFFF"), as for the 16-bit values it is given.
QString hex_pad2(int value);

// Hex text left-padded with "0" to `width` characters; a longer text is returned unchanged.
// Negative values as in Hex.
QString hex_pad(int value, int width);

// ---- dates -----------------------------------------------------------------------------------

// The system's date-and-time text, whatever the machine's locale: "dd.MM.yyyy HH:mm:ss", or the date
// alone ("dd.MM.yyyy") when the time of day is exactly 00:00:00. "" for an invalid date or time.
QString DateTimeText(const QDate& date, const QTime& time);
QString DateTimeText(const QDateTime& t);
// The short date "dd.MM.yyyy"; "" for an invalid date.
QString DateText(const QDate& date);

}  // namespace plat
