/*
 * Converts between Windows-1252 bytes and QString, splits and joins lines, reads and writes whole
 * files under a size limit, and builds or parses the comma-separated record lines and print-zone
 * lines of the classic sequential file statements. ReadLines goes through ReadFileBytes,
 * DecodeCp1252 and SplitLines, while WriteLines and WriteLinesAtomic both encode through
 * JoinLinesCrLf. RecordWriter and PrintWriter build a current line that only line() moves into
 * lines(). ItemReader keeps a line and column cursor that every Input and LineInput call advances,
 * so items must be read in the order they were written.
 */
#include "platform/TextFile.h"

#include "platform/VbText.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace plat {

namespace {

// Bytes 0x80..0x9F; the open positions keep their own number.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points below 0x80 and from 0xA0 to 0xFF are the same in 1252 and Unicode. The rest are
// looked up in the table by linear search, so an open position's control character encodes back to
// its own byte, and anything not found becomes '?'.
char encodeChar(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

// Only space and tab separate items; any other whitespace belongs to the item.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Compares the whole string, so the caller must trim first. value is written only on a match.
bool isBoolLiteral(const QString& s, bool& value) {
    if (s.compare(u"#TRUE#", Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (s.compare(u"#FALSE#", Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

}  // namespace

// Sized up front because each byte yields exactly one UTF-16 unit. Only 0x80..0x9F go through the
// table; every other byte, NUL included, is its own code point.
QString DecodeCp1252(const QByteArray& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh1252[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray EncodeCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character outside 1252: one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        // A lone surrogate, or a high half whose low half was just skipped, is passed as 0xFFFF,
        // which no branch of encodeChar matches, so it gives '?'.
        out.append(encodeChar(c.isSurrogate() ? 0xFFFF : c.unicode()));
    }
    return out;
}

// Example: "a\r\nb\rc\n" appends "a" at the CR, skips its LF, appends "b" at the lone CR and "c"
// at the LF, leaving start equal to n, so the result is three lines. "a\n\nb" gives "a", "" and
// "b".
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // A CR directly followed by LF is one line end; the LF is skipped so it does not end an
        // extra empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last line end becomes a final line without a terminator.
    if (start < n) lines.append(text.mid(start));
    return lines;
}

// Every line, the last included, gets CR LF. SplitLines of the decoded result gives the same lines
// back as long as no line holds CR or LF and every character fits 1252.
QByteArray JoinLinesCrLf(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) {
        out += EncodeCp1252(l);
        out += "\r\n";
    }
    return out;
}

bool ReadFileBytes(const QString& path, QByteArray& out, qint64 maxBytes) {
    out.clear();
    // A negative limit acts as 0, so only an empty file can be read.
    if (maxBytes < 0) maxBytes = 0;
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // Regular files are rejected by their reported size before anything is read; sequential
    // devices report no useful size and are checked only while reading.
    if (!f.isSequential() && f.size() > maxBytes) return false;
    // Read one byte past the limit: devices and growing files can report a size that lies.
    QByteArray data;
    char buf[65536];
    for (;;) {
        // want keeps data from growing past maxBytes + 1. With maxBytes 10, at most 11 bytes are
        // read, and an eleventh byte fails the check below.
        const qint64 want = std::min<qint64>(sizeof buf, maxBytes + 1 - data.size());
        if (want <= 0) break;
        const qint64 got = f.read(buf, want);
        // A read error drops everything read so far; out stays cleared.
        if (got < 0) return false;
        if (got == 0) break;
        data.append(buf, got);
    }
    if (data.size() > maxBytes) return false;
    out = std::move(data);
    return true;
}

bool ReadLines(const QString& path, QStringList& lines, qint64 maxBytes) {
    // Cleared first, so lines stays empty on any failure.
    lines.clear();
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes, maxBytes)) return false;
    lines = SplitLines(DecodeCp1252(bytes));
    return true;
}

bool WriteLines(const QString& path, const QStringList& lines) {
    QFile f(path);
    // The file is truncated before anything is encoded or written, so a failed write or flush
    // leaves a shortened file. The final error() check catches a failure reported only at close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray data = JoinLinesCrLf(lines);
    if (f.write(data) != data.size()) return false;
    if (!f.flush()) return false;
    f.close();
    return f.error() == QFileDevice::NoError;
}

bool ReplaceFileAtomic(const QString& path, const QByteArray& data) {
    QSaveFile f(path);
    // Keeps QSaveFile from writing straight into the target when it cannot create a temporary
    // file; open fails instead.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Without commit() the destructor discards the temporary file; the target stays untouched.
    if (f.write(data) != data.size()) return false;
    // commit() can miss a failed flush of Qt's write buffer (e.g. a full disk): flush first.
    if (!f.flush() || f.error() != QFileDevice::NoError) return false;
    return f.commit();
}

bool WriteLinesAtomic(const QString& path, const QStringList& lines) {
    return ReplaceFileAtomic(path, JoinLinesCrLf(lines));
}

// ---- RecordWriter ----------------------------------------------------------------------------

void RecordWriter::separate() {
    // The comma goes before every item except a line's first, so an empty item is just its comma:
    // a text "x", an empty item and 5 give "x",,5.
    if (hasItem_) cur_ += u',';
    hasItem_ = true;
}

RecordWriter& RecordWriter::item(const QString& text) {
    separate();
    cur_ += u'"' + text + u'"';
    return *this;
}

RecordWriter& RecordWriter::item(double number) {
    separate();
    // PlainDecimal drops the zero before the point, so 0.5 is written .5, which ParseLeadingNumber
    // reads back.
    cur_ += PlainDecimal(number);
    return *this;
}

RecordWriter& RecordWriter::item(bool value) {
    separate();
    // Written without quotes so that ItemReader's Boolean and number inputs recognise them.
    cur_ += value ? u"#TRUE#" : u"#FALSE#";
    return *this;
}

RecordWriter& RecordWriter::emptyItem() {
    separate();
    return *this;
}

// Ends the line even when no item was written, giving an empty line, and resets hasItem_ so the
// next line starts without a comma.
RecordWriter& RecordWriter::line() {
    lines_.append(cur_);
    cur_.clear();
    hasItem_ = false;
    return *this;
}

// ---- PrintWriter -----------------------------------------------------------------------------

PrintWriter& PrintWriter::item(const QString& text) {
    cur_ += text;
    return *this;
}

PrintWriter& PrintWriter::item(double number) {
    // Str puts a blank before a non-negative number and this adds one after it, so 3 becomes " 3 "
    // and -3 becomes "-3 ".
    cur_ += Str(number) + u' ';
    return *this;
}

PrintWriter& PrintWriter::zone() {
    // next is the first multiple of kZoneWidth strictly beyond the current length. With 2
    // characters it is 14; with 14 characters it is 28. A zone therefore always adds at least one
    // blank.
    const qsizetype next = (cur_.size() / kZoneWidth + 1) * kZoneWidth;
    cur_ += QString(next - cur_.size(), u' ');
    return *this;
}

PrintWriter& PrintWriter::line() {
    lines_.append(cur_);
    cur_.clear();
    return *this;
}

// ---- ItemReader ------------------------------------------------------------------------------

bool ItemReader::open(const QString& path, qint64 maxBytes) {
    // The cursor is reset before loading, so a failed open leaves an empty reader that is already
    // at its end.
    lines_.clear();
    line_ = 0;
    col_ = 0;
    return ReadLines(path, lines_, maxBytes);
}

bool ItemReader::next(Mode mode, QString& item, bool& quoted) {
    item.clear();
    quoted = false;
    if (EndOfFile()) return false;
    const QString& s = lines_[line_];
    const qsizetype n = s.size();
    qsizetype i = std::min(col_, n);
    while (i < n && isBlank(s[i])) ++i;

    if (i < n && s[i] == u'"') {
        quoted = true;
        // No escape is recognised: the first following quote closes the item, and the scan below
        // drops whatever lies between it and the next comma.
        const qsizetype close = s.indexOf(u'"', i + 1);
        if (close < 0) {
            item = s.mid(i + 1);
            i = n;
        } else {
            item = s.mid(i + 1, close - i - 1);
            i = close + 1;
            while (i < n && s[i] != u',') ++i;
        }
    } else {
        const qsizetype begin = i;
        // Only numbers stop at a blank, so "1 2" reads as two numbers but as one text item.
        if (mode == Mode::Number)
            while (i < n && s[i] != u',' && !isBlank(s[i])) ++i;
        else
            while (i < n && s[i] != u',') ++i;
        item = s.mid(begin, i - begin);
    }

    while (i < n && isBlank(s[i])) ++i;
    // Only the comma itself is consumed. When it is a line's last character, the next call finds
    // nothing left, returns an empty item and then moves to the next line, so "1," reads as two
    // items.
    if (i < n && s[i] == u',') {
        col_ = i + 1;
    } else if (i >= n) {
        ++line_;
        col_ = 0;
    } else {
        col_ = i;  // a number ended by a blank: the next item starts here
    }
    return true;
}

bool ItemReader::Input(QString& out) {
    QString item;
    bool quoted = false;
    if (!next(Mode::Text, item, quoted)) return false;
    out = item;
    return true;
}

bool ItemReader::Input(double& out) {
    QString item;
    bool quoted = false;
    if (!next(Mode::Number, item, quoted)) return false;
    bool b = false;
    double v = 0.0;
    // An item of blanks reads as 0 and an unquoted #TRUE# as -1. Anything else must begin with a
    // number; text after that number is ignored.
    if (item.trimmed().isEmpty()) {
        v = 0.0;
    } else if (!quoted && isBoolLiteral(item, b)) {
        v = b ? -1.0 : 0.0;
    } else if (!ParseLeadingNumber(item, v)) {
        return false;
    }
    out = v;
    return true;
}

bool ItemReader::Input(bool& out) {
    QString item;
    bool quoted = false;
    if (!next(Mode::Text, item, quoted)) return false;
    const QString t = item.trimmed();
    bool b = false;
    double v = 0.0;
    if (t.isEmpty()) {
        b = false;
    } else if (!quoted && isBoolLiteral(t, b)) {
    } else if (ParseLeadingNumber(t, v)) {
        // In the branch above, isBoolLiteral has already set b. A number counts as true when it is
        // not zero, so both -1 and 0.5 read as true.
        b = v != 0.0;
    } else {
        return false;
    }
    out = b;
    return true;
}

// Returns the current line from col_ onward, blanks and quotes included, so after items taken from
// part of a line it gives what remains. A col_ at the end gives an empty string.
bool ItemReader::LineInput(QString& out) {
    if (EndOfFile()) return false;
    const QString& s = lines_[line_];
    out = col_ < s.size() ? s.mid(col_) : QString();
    ++line_;
    col_ = 0;
    return true;
}

}  // namespace plat
