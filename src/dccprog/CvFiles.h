#pragma once
// The DCC window's two file formats, written in one place for every writer: the window's own *.CV and
// *.LST files and the pair the macro compiler writes beside its source (base_CV.CV, base_CV.LST).
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace cvfiles {

// *.CV: "CV-Datei", the list path (both quoted), then one "cv,value" write record per pair. A list path
// that was never set gives an empty second line; an empty path gives "".
QStringList CvFileLines(const std::optional<QString>& lstPath, const std::vector<std::pair<int, int>>& values);

// One row of a *.LST file: the CV column as it is printed and the explanation.
struct LstRow {
    QString cv;
    QString text;
};

// The CV column as the macro compiler prints it: the number with one blank before and one after (" 31 ").
QString printedCv(int cv);

// *.LST: the marker "LST-Datei" (quoted when `quotedMarker`, as the macro compiler writes it), the table
// name, then one print line per row with the explanation in the second print zone (column 15). A name or
// explanation holding a comma, or starting with a double quote, a blank or a tab, is written quoted (an
// inner quote becomes an apostrophe), so that the item reader gets it back whole.
QStringList LstFileLines(bool quotedMarker, const QString& tableName, const std::vector<LstRow>& rows);

// Writes the lines (Windows-1252, CR LF) through a temporary file: on failure the old file stays.
bool WriteFile(const QString& path, const QStringList& lines);

// ---- reading ----

enum class ReadResult { Ok, Unreadable, WrongFormat };

struct CvFileContent {
    QString lstPath;                            // between the line's first and last quote; empty without
    std::vector<std::pair<int, int>> values;    // the pairs that name a CV 1..1024 and a value 0..255
    int skipped = 0;                            // entries that did not (damaged, out of range)
};
// The first item must be "CV-Datei", the second is the list path, then one "cv,value" pair per line.
ReadResult ReadCvFile(const QString& path, CvFileContent& out);

struct LstFileContent {
    QString tableName;
    std::vector<LstRow> rows;  // the CV number as plain decimal, the explanation
    bool cut = false;          // reading stopped before the end: the file holds more than `rows`
};
// The first item must be "LST-Datei" (quoted or not), the second is the table name, then one row per
// line. Reading stops at the first line whose first item is no number, or after `maxRows` rows; the
// rows before it stay (a damaged file keeps what could be read) and `cut` says so.
ReadResult ReadLstFile(const QString& path, LstFileContent& out, int maxRows);

// The file name after the last "\" or "/" (the whole text when it has neither).
QString FileNameOf(const QString& path);
// A list path without a folder names a file in the folder of the *.CV file.
QString ResolveListPath(const QString& cvPath, const QString& lstPath);

}  // namespace cvfiles
