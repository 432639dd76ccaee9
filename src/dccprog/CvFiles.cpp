#include "dccprog/CvFiles.h"

#include "platform/TextFile.h"
#include "platform/VbText.h"

#include <algorithm>
#include <cmath>

namespace cvfiles {

namespace {

// The reader skips leading blanks and ends a plain item at a comma: such a text is written quoted. A
// line break (a pasted text) would start a new line of the file: it becomes a blank.
QString listItem(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\r', u' ');
    t.replace(u'\n', u' ');
    const bool plain = !t.contains(u',') && !t.startsWith(u'"') && !t.startsWith(u' ') && !t.startsWith(u'\t');
    if (plain) return t;
    t.replace(u'"', u'\'');
    return u'"' + t + u'"';
}

}  // namespace

QStringList CvFileLines(const std::optional<QString>& lstPath, const std::vector<std::pair<int, int>>& values) {
    plat::RecordWriter w;
    w.item("CV-Datei").line();
    if (lstPath) w.item(*lstPath);
    w.line();
    for (const auto& [cv, value] : values) w.item(cv).item(value).line();
    return w.lines();
}

QString printedCv(int cv) { return plat::Str(cv) + u' '; }

QStringList LstFileLines(bool quotedMarker, const QString& tableName, const std::vector<LstRow>& rows) {
    plat::PrintWriter p;
    p.item(quotedMarker ? QStringLiteral("\"LST-Datei\"") : QStringLiteral("LST-Datei")).line();
    p.item(listItem(tableName)).line();
    for (const LstRow& r : rows) p.item(r.cv).zone().item(listItem(r.text)).line();
    return p.lines();
}

bool WriteFile(const QString& path, const QStringList& lines) { return plat::WriteLinesAtomic(path, lines); }

namespace {

// Each line is read on its own: a damaged line costs that line, not the pairing of every line after it.
bool blankLine(const QString& line) { return line.trimmed().isEmpty(); }

bool firstItemIs(const QStringList& lines, const char* marker) {
    if (lines.isEmpty()) return false;
    plat::ItemReader r(QStringList{lines.first()});
    QString item;
    return r.Input(item) && item == QLatin1String(marker);
}

bool inRange(double v, int lo, int hi) { return v > lo - 0.5 && v < hi + 0.5; }

// The list path is written between quotes as it stands, so a path holding a quote reads back whole only
// from the first quote to the last. A line without quotes is an item as the reader takes it.
QString listPathOf(const QString& line) {
    qsizetype first = 0;
    while (first < line.size() && (line[first] == u' ' || line[first] == u'\t')) ++first;
    if (first >= line.size() || line[first] != u'"') {
        plat::ItemReader r(QStringList{line});
        QString item;
        r.Input(item);
        return item;
    }
    const qsizetype last = line.lastIndexOf(u'"');
    if (last == first) return line.mid(first + 1);  // no closing quote: the rest of the line
    return line.mid(first + 1, last - first - 1);
}

}  // namespace

ReadResult ReadCvFile(const QString& path, CvFileContent& out) {
    out = {};
    QStringList lines;
    if (!plat::ReadLines(path, lines)) return ReadResult::Unreadable;
    if (!firstItemIs(lines, "CV-Datei")) return ReadResult::WrongFormat;
    if (lines.size() >= 2) out.lstPath = listPathOf(lines[1]);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (blankLine(lines[i])) continue;
        plat::ItemReader r(QStringList{lines[i]});
        double cv = 0, value = 0;
        const bool ok = r.Input(cv) && r.Input(value) && r.EndOfFile();
        if (!ok || !inRange(cv, 1, 1024) || !inRange(value, 0, 255)) {
            ++out.skipped;
            continue;
        }
        out.values.emplace_back(plat::RoundHalfEven(cv), plat::RoundHalfEven(value));
    }
    return ReadResult::Ok;
}

ReadResult ReadLstFile(const QString& path, LstFileContent& out, int maxRows) {
    out = {};
    QStringList lines;
    if (!plat::ReadLines(path, lines)) return ReadResult::Unreadable;
    if (!firstItemIs(lines, "LST-Datei")) return ReadResult::WrongFormat;
    if (lines.size() >= 2) {
        plat::ItemReader r(QStringList{lines[1]});
        r.Input(out.tableName);
    }
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (blankLine(lines[i])) continue;
        plat::ItemReader r(QStringList{lines[i]});
        double cv = 0;
        if (static_cast<int>(out.rows.size()) >= maxRows || !r.Input(cv) || !std::isfinite(cv)) {
            out.cut = true;
            break;
        }
        LstRow row{plat::PlainDecimal(cv), QString()};
        r.Input(row.text);  // a row without explanation has none
        out.rows.push_back(row);
    }
    return ReadResult::Ok;
}

QString FileNameOf(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

QString ResolveListPath(const QString& cvPath, const QString& lstPath) {
    if (lstPath.contains(u'\\') || lstPath.contains(u'/')) return lstPath;
    const qsizetype cut = std::max(cvPath.lastIndexOf(u'\\'), cvPath.lastIndexOf(u'/'));
    return cvPath.left(cut + 1) + lstPath;
}

}  // namespace cvfiles
