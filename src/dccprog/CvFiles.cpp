#include "dccprog/CvFiles.h"

#include "platform/TextFile.h"
#include "platform/VbText.h"

namespace cvfiles {

namespace {

QString listItem(const QString& text) {
    if (!text.contains(u',') && !text.startsWith(u'"')) return text;
    QString t = text;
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

}  // namespace cvfiles
