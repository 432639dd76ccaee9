#pragma once
// Sequential text files as the Windows program writes them: Windows-1252 bytes, CR LF line ends.
// Reading also accepts LF (and a lone CR) so files edited elsewhere still load. Every reader treats
// the file as untrusted: size-limited, NUL bytes and odd bytes are plain characters.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <concepts>
#include <utility>

namespace plat {

inline constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;

// ---- encoding and lines ----------------------------------------------------------------------

// Every byte maps to one character; the five bytes 1252 leaves open (81, 8D, 8F, 90, 9D) map to
// the control characters of the same number so that they survive a round trip.
QString DecodeCp1252(const QByteArray& bytes);
// Characters outside Windows-1252 become "?" (one per character, also outside the BMP).
QByteArray EncodeCp1252(const QString& text);

// Splits at CR LF, LF or a lone CR. A line end at the very end adds no empty line; "" gives none.
QStringList SplitLines(const QString& text);
// Each line followed by CR LF, encoded as Windows-1252.
QByteArray JoinLinesCrLf(const QStringList& lines);

// ---- files -----------------------------------------------------------------------------------

// Whole file into `out`. False when it cannot be opened or read, or holds more than maxBytes.
bool ReadFileBytes(const QString& path, QByteArray& out, qint64 maxBytes = kMaxTextFileBytes);
// Whole file decoded and split into lines; false as ReadFileBytes (lines left empty).
bool ReadLines(const QString& path, QStringList& lines, qint64 maxBytes = kMaxTextFileBytes);

// Creates or truncates the file and writes the lines (CR LF after each). False on any failure;
// the file may then be incomplete.
bool WriteLines(const QString& path, const QStringList& lines);
// Writes to a temporary file in the same folder and renames it over `path` only when everything
// was written: on failure the old file stays as it was. For files that must not be lost.
bool ReplaceFileAtomic(const QString& path, const QByteArray& data);
bool WriteLinesAtomic(const QString& path, const QStringList& lines);

// ---- writing styles --------------------------------------------------------------------------

// Write records: items separated by commas, strings in double quotes (written unchanged, so a
// string holding a double quote does not read back whole), numbers in plain decimal, Booleans
// as #TRUE#/#FALSE#, an empty value as nothing. line() ends the current line; lines() holds the
// ended lines only.
//   RecordWriter w; w.item("CV-Datei").line(); w.item(29).item(6).line();  // "CV-Datei" / 29,6
class RecordWriter {
public:
    RecordWriter& item(const QString& text);
    RecordWriter& item(const char* text) { return item(QString::fromUtf8(text)); }
    RecordWriter& item(double number);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    RecordWriter& item(T number) { return item(static_cast<double>(number)); }
    RecordWriter& item(bool value);
    RecordWriter& emptyItem();
    RecordWriter& line();
    const QStringList& lines() const { return lines_; }

private:
    void separate();
    QString cur_;
    bool hasItem_ = false;
    QStringList lines_;
};

// Print lines: items without quotes; zone() (the comma of a print statement) moves to the next
// 14-column print zone (columns 1, 15, 29, ...; always forward, so a 14-character item pushes the
// next one to column 29); consecutive items join without space (the semicolon). A number is
// written in signed-blank decimal followed by one blank.
//   PrintWriter p; p.item(1).zone().item(3).line();  // " 1" + 12 blanks + " 3 "
class PrintWriter {
public:
    static constexpr int kZoneWidth = 14;
    PrintWriter& item(const QString& text);
    PrintWriter& item(const char* text) { return item(QString::fromUtf8(text)); }
    PrintWriter& item(double number);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    PrintWriter& item(T number) { return item(static_cast<double>(number)); }
    PrintWriter& item(bool) = delete;
    PrintWriter& zone();
    PrintWriter& line();
    const QStringList& lines() const { return lines_; }

private:
    QString cur_;
    QStringList lines_;
};

// ---- reading ---------------------------------------------------------------------------------

// Reads items back the way the classic "Input #" does, the line ends counting as separators:
// leading blanks are skipped; an item that starts with a double quote ends at the next double
// quote (taken without the quotes; whatever follows up to the comma is dropped; with no closing
// quote the rest of the line); a number item ends at a blank, a comma or the line end; any other
// text item ends at a comma or the line end; an empty line gives an empty item. After an item,
// blanks and then one comma or one line end are consumed.
// Every Input returns false at the end of the input (nothing is read then).
class ItemReader {
public:
    ItemReader() = default;
    explicit ItemReader(QStringList lines) : lines_(std::move(lines)) {}
    // Loads a file (ReadLines); false when it cannot be read. The reader starts at its beginning.
    bool open(const QString& path, qint64 maxBytes = kMaxTextFileBytes);

    bool EndOfFile() const { return line_ >= lines_.size(); }

    // A text item.
    bool Input(QString& out);
    // A number item: its leading number; empty gives 0, #TRUE# -1, #FALSE# 0. An item that does not
    // start with a number is consumed and returns false (out untouched).
    bool Input(double& out);
    // A Boolean item: #TRUE# / #FALSE# (either case), an empty item false, a number true when not 0.
    // Anything else is consumed and returns false (out untouched).
    bool Input(bool& out);
    // The rest of the current line, as it stands; then the next line.
    bool LineInput(QString& out);

private:
    enum class Mode { Text, Number };
    bool next(Mode mode, QString& item, bool& quoted);

    QStringList lines_;
    qsizetype line_ = 0;
    qsizetype col_ = 0;
};

}  // namespace plat
