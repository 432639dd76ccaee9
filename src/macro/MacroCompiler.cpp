/*
 * Compiles macro source lines into a byte image and a listing. compile_lines passes each line to
 * parser, which uppercases it and splits it into tokens counted from 1. decode then picks the
 * command's group and code bits, with conditions handled by decoder_bedingung, plus an optional
 * second byte. The result is either a listing text or an error text. CV_Val turns the bit strings
 * into the stored byte. A line with an error stores nothing and is counted.
 */
#include "macro/MacroCompiler.h"

#include "macro/MacroSprache.h"

#include "platform/TextFile.h"
#include "platform/VbText.h"

#include <algorithm>
#include <climits>

namespace macro {

namespace {

const QString kTokenChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:");

// Character by character, so the line keeps its length; a capital outside the code page of the files
// (µ would become a Greek letter) leaves the character as it is.
QChar upper(QChar c) {
    // A capital below 0x100 is taken without asking the encoder; one above it is taken only when
    // cp1252 can hold it.
    const QChar u = c.toUpper();
    if (u == c || u.unicode() < 0x100) return u;
    return plat::EncodeCp1252(QString(u)) == "?" ? c : u;
}

bool isState01(const QString& t) { return t == u"0" || t == u"1"; }

// "0" 00, "1" 01, "T" 10 (outputs and functions); empty for anything else.
QString stateBits(const QString& t) {
    if (t == u"0") return QStringLiteral("00");
    if (t == u"1") return QStringLiteral("01");
    if (t == u"T") return QStringLiteral("10");
    return {};
}

// The four condition bits of a kind as the listing writes them ("1000").
QString codeBits(int code) { return QString::number(code, 2).rightJustified(4, u'0'); }

QString tooMany(const QString& line) { return QStringLiteral(" *** Zu viele Parameter : ") + line; }

// A number in the listing's byte text: one blank before and one after the digits.
QString printed(int n) { return plat::Str(n) + u' '; }

}  // namespace

// Uppercases line in place, so the caller lists the uppercased text. Characters outside
// kTokenChars are dropped without splitting a token, so "A B" becomes the one token "AB". Example:
// "a(b, 1)" gives count 3 with tokens 1 to 3 "A", "B" and "1".
bool parser(QString& line, Tokens& tokens, int& count) {
    for (qsizetype i = 0; i < line.size(); ++i) line[i] = upper(line[i]);
    for (QString& t : tokens) t.clear();
    count = 0;
    bool started = false;  // the line's first token character opens a token of its own
    for (const QChar c : std::as_const(line)) {
        if (c == u';' || c == u')') break;
        if (c == u'(' || c == u',') {
            // count stops at kMaxTokens + 1, one past the last token kept, so decode still sees
            // that there were too many tokens.
            if (count <= kMaxTokens) ++count;
            continue;
        }
        if (!kTokenChars.contains(c)) continue;
        if (!started) {
            started = true;
            // A '(' or ',' before the first token character has already raised count, so "(A)"
            // puts A in token 2 and leaves token 1 empty.
            if (count <= kMaxTokens) ++count;
        }
        if (count <= kMaxTokens) tokens[count] += c;
    }
    return count >= 1;
}

int token_value(const QString& token) { return plat::LeadingDigits(token, INT_MAX); }

// Reads the first eight characters of group + code as bits, most significant first. Any character
// but '1' counts as 0. Example: "010" + "00011" gives 64 + 2 + 1 = 67.
int CV_Val(const QString& group, const QString& code) {
    const QString bits = group + code;
    int v = 0;
    for (qsizetype i = 0; i < bits.size() && i < 8; ++i)
        if (bits[i] == u'1') v += 1 << (7 - i);
    return v;
}

// Example: 5 gives "101".
QString aus_bin(int n) {
    if (n < 0 || n > 7) return {};
    QString s;
    for (int bit = 2; bit >= 0; --bit) s += (n >> bit) & 1 ? u'1' : u'0';
    return s;
}

// Returns the state bit and four kind bits in code (state "1" with kind 8 gives "11000"). It also
// returns token 4's number and maxTokens. A wrong word or state leaves code empty; a number out of
// range sets message but keeps code.
Bedingung decoder_bedingung(const Tokens& t, int count) {
    Q_UNUSED(count);
    Bedingung b;
    const Bedingungsart* c = bedingung_mit_wort(t[2]);
    // Returns empty code and no message; decode's kWarte branch then builds the fixed byte itself.
    if (c && c->art == kZeit) {
        // A timed wait only: START(TIME,...) has no encoding of its own.
        if (t[1] != u"WAIT") {
            b.message = QStringLiteral(" *** Bedingung falsch: ") + t[2] + QStringLiteral(" *** ");
            return b;
        }
        b.number = token_value(t[4]);
        b.maxTokens = 4;
        return b;
    }
    if (c && c->code < 0) c = nullptr;  // the unconditional end has no word
    const int maxTokens = c ? (c->zahl != Eingabe::Keine ? 4 : 3) : 0;
    if (!isState01(t[3])) {
        b.message = QStringLiteral(" *** Zustand falsch, muss 0 oder 1 !! *** ");
        b.maxTokens = maxTokens;
        return b;
    }
    if (!c) {
        b.message = QStringLiteral(" *** Bedingung falsch: ") + t[2] + QStringLiteral(" *** ");
        return b;
    }
    b.code = t[3] + codeBits(c->code);
    b.maxTokens = maxTokens;
    if (c->zahl != Eingabe::Keine) {
        const int v = token_value(t[4]);
        // An empty token 4 fails even where its value would pass the range.
        if (t[4].isEmpty() || v < c->min || v > c->max)
            b.message = QString::fromUtf8(c->bereichsMeldung) + t[4] + QStringLiteral(" *** ");
        else
            b.number = v;
    }
    return b;
}

// Later checks inside a branch overwrite earlier messages, so only the last failing check is
// reported. Any message returns text alone. Otherwise CV1 is CV_Val(group, code), and a CV2 of -1
// means there is no second byte.
Decoded decode(const Tokens& t, int count, const QString& line) {
    QString msg;
    int CV2 = -1;
    QString group, code;

    const int shown = std::min(count, kMaxTokens);
    QString text = t[1];
    if (shown > 1) {
        QStringList params;
        for (int i = 2; i <= shown; ++i) params << t[i];
        text += u'(' + params.join(u',') + u')';
    }
    // The padding is counted before " = " is added. Example: "A(B,1)" has 6 characters and gets 29
    // blanks after " = ", so "CV1:" follows 38 characters.
    text += QStringLiteral(" = ") + QString(std::max<qsizetype>(0, 35 - text.size()), u' ');

    const QString& kw = t[1];
    const int befehl = befehl_mit_wort(kw);
    const int marke = marke_mit_wort(kw);
    // A fixed command byte as the listing writes it: three group bits, five code bits.
    const auto fest = [&group, &code](int byte) {
        group = aus_bin(byte >> 5);
        code = QString::number(byte & 31, 2).rightJustified(5, u'0');
    };
    if (count > kMaxTokens) {
        msg = tooMany(line);
    } else if (bedingungs_gruppe(befehl) >= 0 && (befehl != kEnde || count > 1)) {
        group = aus_bin(bedingungs_gruppe(befehl));
        const Bedingung b = decoder_bedingung(t, count);
        code = b.code;
        msg = b.message;
        // A kWarte whose condition failed also lands here; its message stays unless token 4 is out
        // of range.
        if (befehl == kWarte && code.isEmpty()) {
            fest(kByteWarteZeit);
            const Bedingungsart* zeit = bedingung_art(kZeit);
            const int v = token_value(t[4]);
            // The message names the word, not the number.
            if (t[4].isEmpty() || v < zeit->min || v > zeit->max)
                msg = QString::fromUtf8(zeit->bereichsMeldung) + t[2] + QStringLiteral(" *** ");
            CV2 = v;
        } else if (count == 4) {
            CV2 = b.number;
        }
        if (b.maxTokens > 0 && count > b.maxTokens) msg = tooMany(line);
    } else if (befehl == kEnde) {
        fest(kByteEnde);
    } else if (marke > 0) {
        fest(kByteMarke + marke);
    } else if (befehl == kSprung && kw.compare(befehl_wort(kSprung, kSprungStart), Qt::CaseInsensitive) == 0) {
        fest(kByteSchleife);
    } else if (befehl == kNothalt) {
        fest(kByteNothalt);
    } else if (befehl == kFahrstufeSpeichern) {
        fest(kByteFahrstufeSpeichern);
    } else if (befehl == kFahrstufeLaden) {
        fest(kByteFahrstufeLaden);
    } else if (befehl == kSprung) {
        group = aus_bin(kByteSchleife >> 5);
        const int k = token_value(t[2]);
        if (k < 1 || k > kMaxMarke)
            msg = QStringLiteral(" *** Markennummer falsch : ") + t[2] + QStringLiteral(" ** ");
        else
            fest(kByteSchleife + k);
    } else if (befehl == kSetzeVariable) {
        fest(kByteSetzeVariable);
        const int n = token_value(t[2]);
        const int v = token_value(t[3]);
        if (n > kMaxVariable) msg = QStringLiteral(" *** Flag-Nummer (0-7) falsch : ") + t[2] + QStringLiteral(" *** ");
        if (v > 1) msg = QStringLiteral(" *** Flag-Wert (0 oder 1) falsch : ") + t[3] + QStringLiteral(" *** ");
        // Example: flag 3 set to 1 gives 16 + 8 + 3 = 27.
        CV2 = 16 + 8 * std::min(v, 1) + std::min(n, kMaxVariable);
    } else if (befehl == kAusgang || befehl == kFunktion) {
        const bool output = befehl == kAusgang;
        group = aus_bin((output ? kByteAusgang : kByteFunktion) >> 5);
        const int n = token_value(t[2]);
        if (n > (output ? kMaxAusgang : kMaxFunktion))
            msg = QStringLiteral(" *** Nummer des Ausgangs falsch : ") + t[2] + QStringLiteral(" *** ");
        const QString ss = stateBits(t[3]);
        if (ss.isEmpty())
            msg = QStringLiteral(" *** Zustand des Ausgangs falsch : ") + t[3] + QStringLiteral(" *** ");
        // Example: output 5 with state "T" gives "10101". A function always takes "000" and
        // carries its number in CV2.
        code = ss + (output ? aus_bin(n) : QStringLiteral("000"));
        if (!output) CV2 = n;
    } else if (befehl == kFahrstufe) {
        fest(kByteFahrstufe);
        const int v = token_value(t[2]);
        if (v > kMaxFahrstufe) msg = QStringLiteral(" *** Fahrstufe falsch : ") + t[2] + QStringLiteral(" *** ");
        CV2 = v;
    } else if (befehl == kRichtung) {
        group = aus_bin(kByteRichtung >> 5);
        if (t[2] == u"0") fest(kByteRichtung);
        else if (t[2] == u"1") fest(kByteRichtung + 1);
        else if (t[2] == u"T") fest(kByteRichtung + 2);
        else msg = QStringLiteral(" *** Zustand der Fahrtrichung falsch : ") + t[2] + QStringLiteral(" *** ");
    } else if (befehl == kEinfrieren) {
        group = aus_bin(kByteEinfrieren >> 5);
        if (t[2].isEmpty() || t[3].isEmpty() || t[4].isEmpty()) {
            msg = QStringLiteral(" *** Zu wenig Parameter : ") + line;
        } else {
            if (!isState01(t[2]))
                msg = QStringLiteral(" *** Zustand für die Funktionen falsch : ") + t[2] + QStringLiteral(" *** ");
            if (!isState01(t[3]))
                msg = QStringLiteral(" *** Zustand für die Fahrtrichtung falsch : ") + t[3] + QStringLiteral(" *** ");
            if (!isState01(t[4]))
                msg = QStringLiteral(" *** Zustand für die Fahrstufe falsch : ") + t[4] + QStringLiteral(" *** ");
            // Example: "1", "0", "1" gives "11101".
            code = QStringLiteral("11") + t[2] + t[3] + t[4];
        }
    } else {
        msg = QStringLiteral(" *** Syntax Error *** :") + line;
    }

    Decoded d;
    if (!msg.isEmpty()) {
        d.text = msg;
        return d;
    }
    text += QStringLiteral("CV1: ") + group + u'-' + code;
    if (CV2 >= 0) text += QStringLiteral(" -  CV2: ") + QString::number(CV2);
    d.text = text;
    d.CV1 = CV_Val(group, code);
    d.CV2 = CV2;
    return d;
}

// Slot 0 holds 0 and every unused slot holds kEndByte. Bytes go in from slot 1, each CV2 right
// after its CV1. Example: one line with CV2 and one without move p from 1 to 4, so stored is 3.
CompileResult compile_lines(const QStringList& lines) {
    CompileResult r;
    r.bytes.fill(kEndByte);
    r.bytes[0] = 0;
    int p = 1;
    for (const QString& source : lines) {
        QString line = source;
        Tokens tokens;
        int count = 0;
        if (!parser(line, tokens, count)) {
            r.listing << line;
            continue;
        }
        const Decoded d = decode(tokens, count, line);
        // A failed line takes no slot. The listing gets the line and then the message.
        if (d.CV1 < 0) {
            r.listing << QStringLiteral("Zeile: ") + line << d.text;
            ++r.errors;
            continue;
        }
        r.listing << d.text;
        r.bytes[p] = d.CV1;
        QString bytes = QString(44, u' ') + QStringLiteral("QuandrixCV(") + printed(p) + QStringLiteral(")=") +
                        printed(d.CV1) + QStringLiteral(" Hex:") + plat::hex_pad2(d.CV1);
        ++p;
        // When CV1 took the last slot, CV2 is dropped and the overflow below ends the compile.
        if (p <= kMemoryBytes && d.CV2 >= 0) {
            r.bytes[p] = d.CV2;
            bytes += QStringLiteral(" - QuandrixCV(") + printed(p) + QStringLiteral(")=") + printed(d.CV2) +
                     QStringLiteral(" Hex:") + plat::hex_pad2(d.CV2);
            ++p;
        }
        r.listing << bytes;
        // Only 255 bytes fit: the 256th byte stays 255 in every program that compiles.
        if (p > kMemoryBytes) {
            // Overflow is set as soon as p passes kMemoryBytes, even when the last byte exactly
            // filled the memory. Lines after that point are neither compiled nor listed.
            r.overflow = true;
            break;
        }
    }
    r.stored = p - 1;
    return r;
}

}  // namespace macro
