/*
 * Number parsing, rounding, conversions and text formatting after the classic runtime's rules,
 * plus fixed-pattern date text. ParseLeadingNumber works on a copy stripped of blanks and reads
 * either an &H hex form or a decimal with an optional exponent. On overflow it clamps instead of
 * failing, and Val, ItemReader and UpDown build on it. All rounding goes through roundHalfEvenD,
 * whose results the CInt and CLng families then fit to their ranges. general15 supplies the
 * 15-digit text that PlainDecimal, Str and Format adjust.
 */
#include "platform/VbText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace plat {

namespace {

// Characters the classic Val drops wherever they stand.
bool isValBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// ASCII digits only; compact has already stopped at the first non-ASCII character.
bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The text without Val's ignored blanks; only what can belong to a number matters, so the copy
// stops at the first character that is neither blank nor ASCII.
QString compact(const QString& text) {
    // Blanks inside a number are dropped too, so "1 2" compacts to "12" and parses as 12.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (isValBlank(c)) continue;
        if (c.unicode() > 0x7F) break;
        out.append(c);
    }
    return out;
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3 and diff is
// 0.5; -3 is odd, so the result is -2.
double roundHalfEvenD(double x) {
    const double fl = std::floor(x);
    const double diff = x - fl;
    if (diff < 0.5) return fl;
    if (diff > 0.5) return fl + 1.0;
    return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}

// Shortest text with at most 15 significant digits, "." as separator, exponent as "E+15".
std::string general15(double v) {
    if (v == 0.0) return "0";  // also folds -0
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buf[64];
    // Precision 15 in general format drops trailing zeros and switches to exponent form for very
    // large or small magnitudes, so 1e20 becomes 1E+20.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

}  // namespace

bool ParseLeadingNumber(const QString& text, double& value) {
    value = 0.0;
    const QString s = compact(text);
    const qsizetype n = s.size();
    qsizetype i = 0;

    if (n >= 2 && s[0] == u'&' && (s[1] == u'H' || s[1] == u'h')) {
        i = 2;
        uint64_t v = 0;
        bool any = false;
        bool big = false;
        double bigValue = 0.0;
        for (; i < n; ++i) {
            const int d = HexDigit(s[i]);
            if (d < 0) break;
            any = true;
            // Once another 4-bit shift would overflow 64 bits, the remaining digits accumulate in
            // a double, which keeps the magnitude but loses low digits.
            if (!big && v > (std::numeric_limits<uint64_t>::max() >> 4)) {
                big = true;
                bigValue = static_cast<double>(v);
            }
            if (big)
                bigValue = bigValue * 16.0 + d;
            else
                v = (v << 4) | static_cast<uint64_t>(d);
        }
        // &H followed by no hex digit is no number.
        if (!any) return false;
        // Up to four digits' worth reads as signed 16-bit and up to eight as signed 32-bit, so
        // &HFFFF and &HFFFFFFFF both give -1, while &H10000 gives 65536.
        if (big)
            value = std::isinf(bigValue) ? std::numeric_limits<double>::max() : bigValue;
        else if (v <= 0xFFFF)
            value = static_cast<int16_t>(static_cast<uint16_t>(v));
        else if (v <= 0xFFFFFFFFu)
            value = static_cast<int32_t>(static_cast<uint32_t>(v));
        else
            value = static_cast<double>(v);
        return true;
    }

    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    // mant starts at the first significant digit, so leading zeros take no room: "007.5" gives
    // mant "7.5" with intDigits 1.
    std::string mant;
    qsizetype intDigits = 0;     // significant digits before the point
    qsizetype leadFracZeros = 0; // zeros after the point before the first significant digit
    bool seenSignificant = false;
    bool anyDigit = false;
    for (; i < n && isDigit(s[i]); ++i) {
        anyDigit = true;
        if (s[i] != u'0') seenSignificant = true;
        if (seenSignificant) {
            mant.push_back(static_cast<char>(s[i].unicode()));
            ++intDigits;
        }
    }
    if (i < n && s[i] == u'.') {
        ++i;
        mant.push_back('.');
        for (; i < n && isDigit(s[i]); ++i) {
            anyDigit = true;
            if (s[i] != u'0') seenSignificant = true;
            else if (!seenSignificant) ++leadFracZeros;
            mant.push_back(static_cast<char>(s[i].unicode()));
        }
    }
    if (!anyDigit) return false;
    if (!seenSignificant) return true;  // a zero, whatever its exponent

    int64_t exponent = 0;
    // D also marks an exponent. An E with no digits after it is ignored and the exponent stays 0,
    // so "5E" reads as 5.
    if (i < n && (s[i] == u'E' || s[i] == u'e' || s[i] == u'D' || s[i] == u'd')) {
        qsizetype j = i + 1;
        bool expNeg = false;
        if (j < n && (s[j] == u'+' || s[j] == u'-')) {
            expNeg = s[j] == u'-';
            ++j;
        }
        if (j < n && isDigit(s[j])) {
            for (; j < n && isDigit(s[j]); ++j)
                if (exponent < 1000000) exponent = exponent * 10 + (s[j].unicode() - u'0');
            if (expNeg) exponent = -exponent;
        }
    }

    std::string token = mant;
    token += 'e';
    token += std::to_string(exponent);

    double v = 0.0;
    const auto res = std::from_chars(token.data(), token.data() + token.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Decimal magnitude of the first significant digit decides overflow or underflow.
        const int64_t magnitude = intDigits > 0 ? intDigits - 1 + exponent : exponent - leadFracZeros - 1;
        // "5e400" has magnitude 400 and clamps to the largest double. ".05e-400" has magnitude
        // -400 - 1 - 1 = -402 and gives 0.
        v = magnitude > 0 ? std::numeric_limits<double>::max() : 0.0;
    } else if (res.ec != std::errc()) {
        v = 0.0;
    }
    // The sign goes on last and never on zero, so "-0" and "-1e-400" both give +0.
    value = negative && v != 0.0 ? -v : v;
    return true;
}

// Text that does not start with a number gives 0, because ParseLeadingNumber leaves value at 0
// when it fails.
double Val(const QString& text) {
    double v = 0.0;
    ParseLeadingNumber(text, v);
    return v;
}

// An empty string counts as all digits.
bool AllDigits(const QString& text) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

bool WholeNumberIn(const QString& text, Digits digits, int lo, int hi, int& out, int maxDigits) {
    // maxDigits of 0 or less means no length limit; leading zeros count toward it.
    if (text.isEmpty() || (maxDigits > 0 && text.size() > maxDigits)) return false;
    const long base = digits == Digits::Hex ? 16 : 10;
    long v = 0;
    for (const QChar c : text) {
        const int d = digits == Digits::Hex ? HexDigit(c) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (d < 0) return false;
        // Leading zeros are fine; past the range the number only grows.
        if (v <= hi) v = v * base + d;
    }
    // With hi 255 in decimal, "99999" stops growing once v passes 255 and then fails this test.
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Stops at the first non-digit and saturates at cap: "1234x" with cap 100 gives 100, and text that
// does not start with a digit gives 0.
int LeadingDigits(const QString& text, int cap) {
    long long v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = std::min<long long>(v * 10 + (c.unicode() - u'0'), cap);
    }
    return static_cast<int>(v);
}

// Takes bare hex digits without &H, skips only leading spaces and tabs, and saturates at
// 0xFFFFFFFF instead of wrapping to a signed value as ParseLeadingNumber does.
long HexVal(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) break;
        v = std::min<uint64_t>((v << 4) | static_cast<uint64_t>(d), 0xFFFFFFFFu);
    }
    return static_cast<long>(v);
}

int RoundHalfEven(double value) {
    // NaN gives 0; results beyond int are clamped to its ends.
    if (std::isnan(value)) return 0;
    const double r = roundHalfEvenD(value);
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

double Round(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // decimals is held to 0..15. When scaling overflows, the value comes back unrounded.
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Beyond 2^52 a double has no fraction left to round.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;
    const double r = roundHalfEvenD(scaled) / scale;
    // Rounding a small negative can give -0, which is folded to +0: Round(-0.004, 2) gives 0.
    return r == 0.0 ? 0.0 : r;
}

// Fails instead of clamping: 32767.5 rounds to 32768 and fails, while 32766.5 rounds to 32766 and
// passes.
bool CIntChecked(double value, int16_t& out) {
    if (std::isnan(value)) return false;
    const double r = roundHalfEvenD(value);
    if (r < -32768.0 || r > 32767.0) return false;
    out = static_cast<int16_t>(r);
    return true;
}

// The same rounding as CIntChecked, but it saturates at the 16-bit ends, and NaN gives 0.
int CInt(double value) {
    if (std::isnan(value)) return 0;
    const double r = roundHalfEvenD(value);
    if (r < -32768.0) return -32768;
    if (r > 32767.0) return 32767;
    return static_cast<int>(r);
}

bool CLngChecked(double value, int32_t& out) {
    if (std::isnan(value)) return false;
    const double r = roundHalfEvenD(value);
    if (r < -2147483648.0 || r > 2147483647.0) return false;
    out = static_cast<int32_t>(r);
    return true;
}

// Like CInt, but with the 32-bit range.
long CLng(double value) {
    if (std::isnan(value)) return 0;
    const double r = roundHalfEvenD(value);
    if (r < -2147483648.0) return -2147483648L;
    if (r > 2147483647.0) return 2147483647L;
    return static_cast<long>(r);
}

QString PlainDecimal(double value) {
    std::string s = general15(value);
    // The classic runtime writes fractions without the zero before the point.
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    // So 0.25 gives ".25" and -0.25 gives "-.25".
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString Str(double value) {
    const QString plain = PlainDecimal(value);
    // A non-negative number gets a leading blank where the minus would stand: 3 gives " 3".
    return plain.startsWith(u'-') ? plain : u' ' + plain;
}

QString Format(double value, int decimals) {
    if (decimals >= 0) value = Round(value, decimals);
    QString s = QString::fromLatin1(general15(value).c_str());
    s.replace(u'.', u',');
    return s;
}

QString Hex(long value) {
    if (value >= 0) return QString::number(static_cast<qulonglong>(value), 16).toUpper();
    // A negative value within 32 bits shows as its 32-bit two's complement, so -1 gives FFFFFFFF;
    // below that range the full 64-bit pattern is shown.
    if (value >= std::numeric_limits<int32_t>::min())
        return QString::number(static_cast<uint32_t>(static_cast<int32_t>(value)), 16).toUpper();
    return QString::number(static_cast<qulonglong>(value), 16).toUpper();
}

QString hex_pad2(int value) {
    QString s;
    // Negatives in the 16-bit range show as 16-bit patterns, so -1 gives FFFF rather than Hex's
    // FFFFFFFF; shorter results are zero-padded, so 10 gives 0A.
    if (value < 0 && value >= -32768)
        s = QString::number(static_cast<uint16_t>(static_cast<int16_t>(value)), 16).toUpper();
    else
        s = Hex(value);
    return s.size() < 2 ? s.rightJustified(2, u'0') : s;
}

QString hex_pad(int value, int width) {
    const QString s = Hex(value);
    // Pads to width but never truncates; negatives take Hex's form.
    return s.size() < width ? s.rightJustified(width, u'0') : s;
}

// ---- dates -----------------------------------------------------------------------------------

QString DateText(const QDate& date) {
    // An invalid date gives empty text; the year is zero-padded to four digits.
    if (!date.isValid()) return QString();
    // Spelt out by hand: no locale may turn the digits or separators into its own.
    return QString::asprintf("%02d.%02d.%04d", date.day(), date.month(), date.year());
}

QString DateTimeText(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid()) return QString();
    // Midnight is left out, so a value without a time of day prints as the date alone.
    if (time == QTime(0, 0)) return DateText(date);
    return DateText(date) + QString::asprintf(" %02d:%02d:%02d", time.hour(), time.minute(), time.second());
}

QString DateTimeText(const QDateTime& t) { return DateTimeText(t.date(), t.time()); }

}  // namespace plat
