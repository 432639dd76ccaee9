#pragma once
// The DCC window's three readers fed with arbitrary bytes: a *.CV file, a *.LST file and Conf/Hersteller.dat.
// Each check returns false, with the reason, when what was read does not come back the same after a save
// and an open, or when data made from the bytes (a path, a table, CV values as the window holds them) does
// not survive the writer and the reader. The fuzz targets wrap them; the tests run them on the seed corpus.
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) { if (!dccfuzz::CvFile(prg, dir, d, n, why)) abort(); }
#include "app/Program.h"
#include "dccprog/CvFiles.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "platform/Doubles.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"

#include <QFile>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dccfuzz {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The input cut at its NUL bytes: the fields that the made-up data is built from.
inline QList<QByteArray> fieldsOf(const QByteArray& bytes) { return bytes.split('\0'); }

// A field as a text the window can hold in a path, a cell or a name: any Windows-1252 character except
// the line ends, which no single-line box or file name of the formats carries.
inline QString textOf(const QByteArray& field) {
    QString t = plat::DecodeCp1252(field);
    t.remove(u'\r');
    t.remove(u'\n');
    return t;
}

inline void forgetBoxes(Program& prg) {
    if (auto* b = dynamic_cast<plat::ScriptedMessageBoxes*>(&prg.boxes())) b->boxes.clear();
}

inline bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

inline std::string str(const QString& s) { return s.toStdString(); }

// ---- *.CV -----------------------------------------------------------------------------------------------

// What the window holds after loading a *.CV file: its CV image, the list path and the table it named.
struct CvState {
    std::array<int, DCC_Prog_Modul::LastCv + 1> values{};
    QString lstFile;
    QString tableName;
    QStringList cvs, texts;
    bool operator==(const CvState&) const = default;
};

inline void clearWindow(Program& prg) {
    auto& m = prg.DCC_Prog_Modul();
    m.CVWert.fill(DCC_Prog_Modul::NoValue);
    m.LstFile.reset();
    prg.DCCProg().CVTAB_Clrall_Click();
}

inline CvState windowState(Program& prg) {
    auto& m = prg.DCC_Prog_Modul();
    auto& w = prg.DCCProg();
    CvState s;
    s.values = m.CVWert;
    s.lstFile = m.LstFile.value_or(QString());
    s.tableName = w.TabNameTxt->Caption();
    for (int r = 1; r < w.tableRows(); ++r) {
        s.cvs << w.tableText(r, 0);
        s.texts << w.tableText(r, 2);
    }
    return s;
}

// Loads `bytes` as a *.CV file into the window, saves it under another name and loads that: the window must
// hold the same. Then a list path and CV values made from the bytes go through the writer and the reader.
inline bool CvFile(Program& prg, const QString& dir, const std::uint8_t* data, std::size_t size,
                   std::string* why = nullptr) {
    auto& m = prg.DCC_Prog_Modul();
    auto& w = prg.DCCProg();
    const QByteArray bytes = bytesOf(data, size);
    const QString in = dir + "/in.CV", out = dir + "/out.CV";
    if (!writeBytes(in, bytes)) return fail(why, "cannot write the input");

    clearWindow(prg);
    m.CVFile = in;
    w.load_cv();
    forgetBoxes(prg);
    const CvState first = windowState(prg);
    for (int n = 1; n <= DCC_Prog_Modul::LastCv; ++n) {
        const int v = first.values[static_cast<std::size_t>(n)];
        if (v != DCC_Prog_Modul::NoValue && (v < 0 || v > 255))
            return fail(why, "CV " + std::to_string(n) + " holds " + std::to_string(v));
    }
    m.CVFile = out;
    w.save_cv(out);
    clearWindow(prg);
    w.load_cv();
    forgetBoxes(prg);
    const CvState second = windowState(prg);
    if (second.values != first.values) return fail(why, "the CV values changed through a save and an open");
    if (second.lstFile != first.lstFile)
        return fail(why, "the list path '" + str(first.lstFile) + "' came back as '" + str(second.lstFile) + "'");
    if (second.tableName != first.tableName || second.cvs != first.cvs || second.texts != first.texts)
        return fail(why, "the list named by the file loaded differently");

    // Made up: the first field is the list path, the rest gives cv (two bytes) and value (one byte) triples.
    const QList<QByteArray> fields = fieldsOf(bytes);
    const QString path = textOf(fields.value(0));
    const QByteArray rest = bytes.mid(fields.value(0).size() + 1);
    std::vector<std::pair<int, int>> values;
    for (qsizetype i = 0; i + 2 < rest.size(); i += 3) {
        const int cv = 1 + ((static_cast<std::uint8_t>(rest[i]) << 8) | static_cast<std::uint8_t>(rest[i + 1])) % 1024;
        values.emplace_back(cv, static_cast<std::uint8_t>(rest[i + 2]));
    }
    if (!cvfiles::WriteFile(out, cvfiles::CvFileLines(path, values))) return fail(why, "cannot write the made-up file");
    cvfiles::CvFileContent read;
    if (cvfiles::ReadCvFile(out, read) != cvfiles::ReadResult::Ok) return fail(why, "the made-up file does not read");
    if (read.lstPath != path) return fail(why, "the list path '" + str(path) + "' came back as '" + str(read.lstPath) + "'");
    if (read.values != values || read.skipped != 0) return fail(why, "the made-up CV values came back otherwise");
    return true;
}

// ---- *.LST ----------------------------------------------------------------------------------------------

// A text the list writer has to quote comes back with its double quotes as apostrophes: the format has no
// way to write a quote inside a quoted item. Every other character must come back.
inline QString quotesAsApostrophes(QString t) { return t.replace(u'"', u'\''); }

// Loads `bytes` as a *.LST file into the table, saves the table under another name and loads that: the
// same name and rows. Then a name and rows made from the bytes go through the writer and the reader, in the
// window's form and in the macro compiler's.
inline bool LstFile(Program& prg, const QString& dir, const std::uint8_t* data, std::size_t size,
                    std::string* why = nullptr) {
    auto& m = prg.DCC_Prog_Modul();
    auto& w = prg.DCCProg();
    const QByteArray bytes = bytesOf(data, size);
    const QString in = dir + "/in.LST", out = dir + "/out.LST";
    if (!writeBytes(in, bytes)) return fail(why, "cannot write the input");

    clearWindow(prg);
    m.LstFile = in;
    w.load_cvtab();
    forgetBoxes(prg);
    const CvState first = windowState(prg);
    m.LstFile = out;
    w.save_cvtab(out);
    clearWindow(prg);
    m.LstFile = out;
    w.load_cvtab();
    forgetBoxes(prg);
    const CvState second = windowState(prg);
    if (second.tableName != first.tableName)
        return fail(why, "the table name '" + str(first.tableName) + "' came back as '" + str(second.tableName) + "'");
    if (second.cvs != first.cvs) return fail(why, "the CV numbers changed through a save and an open");
    for (qsizetype r = 0; r < first.texts.size() && r < second.texts.size(); ++r)
        if (second.texts[r] != first.texts[r])
            return fail(why, "the explanation '" + str(first.texts[r]) + "' came back as '" + str(second.texts[r]) + "'");

    // Made up: the first field is the table name, every further field a row: two bytes give its CV 1..1023,
    // the rest its explanation.
    const QList<QByteArray> fields = fieldsOf(bytes);
    const QString name = textOf(fields.value(0));
    std::vector<int> cvs;
    QStringList texts;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArray& f = fields[i];
        const int hi = f.size() > 0 ? static_cast<std::uint8_t>(f[0]) : 0;
        const int lo = f.size() > 1 ? static_cast<std::uint8_t>(f[1]) : 0;
        cvs.push_back(1 + ((hi << 8) | lo) % 1023);
        texts << textOf(f.mid(2));
    }
    for (const bool compiler : {false, true}) {
        std::vector<cvfiles::LstRow> rows;
        for (std::size_t r = 0; r < cvs.size(); ++r)
            rows.push_back({compiler ? cvfiles::printedCv(cvs[r]) : QString::number(cvs[r]), texts[static_cast<qsizetype>(r)]});
        if (!cvfiles::WriteFile(out, cvfiles::LstFileLines(compiler, name, rows))) return fail(why, "cannot write the made-up file");
        cvfiles::LstFileContent read;
        if (cvfiles::ReadLstFile(out, read, static_cast<int>(rows.size()) + 1) != cvfiles::ReadResult::Ok)
            return fail(why, "the made-up file does not read");
        const char* form = compiler ? " (compiler's form)" : "";
        if (quotesAsApostrophes(read.tableName) != quotesAsApostrophes(name))
            return fail(why, "the table name '" + str(name) + "' came back as '" + str(read.tableName) + "'" + form);
        if (read.cut || read.rows.size() != rows.size()) return fail(why, std::string("rows were lost") + form);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (read.rows[r].cv != QString::number(cvs[r])) return fail(why, std::string("a CV number changed") + form);
            if (quotesAsApostrophes(read.rows[r].text) != quotesAsApostrophes(rows[r].text))
                return fail(why, "the explanation '" + str(rows[r].text) + "' came back as '" + str(read.rows[r].text) + "'" + form);
        }
    }
    return true;
}

// ---- Conf/Hersteller.dat --------------------------------------------------------------------------------

inline std::array<QString, 257> readNames(Program& prg) {
    auto& m = prg.DCC_Prog_Modul();
    m.Hersteller.fill(QString());
    m.Hersteller[256] = QStringLiteral("-");
    m.read_hersteller();
    return m.Hersteller;
}

// Reads `bytes` as the manufacturer file; the table read, written back in the file's format ("85: Name" per
// number) and read again, is the same table.
inline bool Hersteller(Program& prg, const std::uint8_t* data, std::size_t size, std::string* why = nullptr) {
    const QString file = prg.path(QStringLiteral("Conf/Hersteller.dat"));
    if (!writeBytes(file, bytesOf(data, size))) return fail(why, "cannot write the input");
    const auto first = readNames(prg);
    QStringList lines;
    for (int n = 0; n <= 256; ++n) lines << QString::number(n) + QStringLiteral(": ") + first[static_cast<std::size_t>(n)];
    if (!plat::WriteLines(file, lines)) return fail(why, "cannot write the table");
    const auto second = readNames(prg);
    for (int n = 0; n <= 256; ++n)
        if (second[static_cast<std::size_t>(n)] != first[static_cast<std::size_t>(n)])
            return fail(why, "name " + std::to_string(n) + " '" + str(first[static_cast<std::size_t>(n)]) + "' came back as '" +
                                 str(second[static_cast<std::size_t>(n)]) + "'");
    return true;
}

}  // namespace dccfuzz
