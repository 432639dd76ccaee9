// The decoder type list Conf/Decoder.Ver: loading, and its download with the update files.
#include "app/Program.h"
#include "platform/Http.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/Decoder.h"
#include "update/Update.h"

#include <QFile>
#include <QUrl>

// Fields are counted from 1, and each ';' moves to the next field. Only a character that lands
// past MaxFields fails, so extra trailing semicolons do not. Example: "a;;b" gives f[1]="a",
// f[2]="" and f[3]="b", and every later field is empty because all were cleared first.
bool Decoder::split_line(const QString& Text, Fields& f) {
    for (auto& s : f) s.clear();
    int index = 1;
    for (const QChar c : Text) {
        if (c == QLatin1Char(';')) {
            ++index;
        } else {
            if (index > MaxFields) return false;
            f[index] += c;
        }
    }
    return true;
}

// A file counts as present only if it can be opened for reading.
bool Decoder::file_exists(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly);
}

// Refuses empty names, "..", path separators, a drive colon, and C0, DEL and C1 control
// characters, so the name cannot leave Conf or change a URL's path.
bool Decoder::is_plain_file_name(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1String(".."))) return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) return false;
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return false;
    }
    return true;
}

bool Decoder::is_update_file_name(const QString& name) {
    // The size check leaves at least one character before ".idu".
    return is_plain_file_name(name) && name.size() > 4 && name.endsWith(QLatin1String(".idu"), Qt::CaseInsensitive);
}

// Applies the same rules load_decoder_ver applies line by line: the header's field 1 must equal
// ListHeader, "//" lines are skipped and not counted, and at most MaxRecords records are allowed.
bool Decoder::list_lines_ok(const QStringList& lines) {
    Fields f;
    if (lines.isEmpty() || !split_line(lines.first(), f) || f[1] != ListHeader) return false;
    int count = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("//"))) continue;
        if (!split_line(lines[i], f) || ++count > MaxRecords) return false;
    }
    return true;
}

void Decoder::load_decoder_ver() {
    auto fail = [this] {
        prg_.MsgBox(QStringLiteral("Keine Decoderdaten vorhanden!\nDas Programm muss beendet werden!"),
                    plat::vbOKOnly, QStringLiteral("Fehler"));
        prg_.End();
    };
    QStringList lines;
    if (!plat::ReadLines(prg_.path(ListFile), lines) || !list_lines_ok(lines)) fail();
    Fields f;
    split_line(lines.first(), f);
    // Field 2 of the header line is the list's version, which update_decoder_files compares to
    // decide whether to replace the file.
    DecListVersion = f[2];

    int count = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QLatin1String("//"))) continue;
        if (!split_line(line, f)) fail();
        if (++count > MaxRecords) fail();
        // Rows 1..count of DecTab receive every field. Field 15 is the update-file name, and field
        // 4 of the boot24 and boot32 records is the bootloader version.
        for (int k = 1; k <= MaxFields; ++k) DecTab[count][k] = f[k];
        // The update-file name becomes a path in Conf and part of a URL: only a plain name counts.
        if (!is_plain_file_name(DecTab[count][15])) DecTab[count][15].clear();
        if (f[1] == QLatin1String("boot24")) Boot24Version = plat::Val(f[4]);
        else if (f[1] == QLatin1String("boot32")) Boot32Version = plat::Val(f[4]);
    }
    // DecAnzahl is set only after every record has been stored.
    DecAnzahl = count;
}

QString Decoder::server_base() {
    QString base = qEnvironmentVariable("KORVALIN_SERVER").trimmed();
    if (base.isEmpty()) base = DefaultServer;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString Decoder::download_url(const QString& fileName) {
    // Percent-encoding keeps characters of the file name from being read as URL syntax.
    return server_base() + DownloadPath + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

bool Decoder::first_line_fields(const QString& path, Fields& f) {
    // The fields are cleared first, so a failed read leaves them all empty.
    for (auto& s : f) s.clear();
    QStringList lines;
    if (!plat::ReadLines(path, lines) || lines.isEmpty()) return false;
    return split_line(lines.first(), f);
}

void Decoder::update_decoder_files() {
    prg_.Update().show_wait(1, QStringLiteral("Morventa 2"), QStringLiteral("Lade Updatefiles"));
    const QString listPath = prg_.path(ListFile);
    const QString tempPath = prg_.path(TempFile);
    bool renewed = false;

    // Each failure returns early with renewed still false. The list on disk is then loaded as it
    // was, and no update files are fetched.
    [&] {
        if (!http_get_file(download_url(QStringLiteral("Decoder.Ver")), tempPath, ListHeader)) {
            prg_.MsgBox(QStringLiteral("Die Decoderinformationen konnten nicht vom Brasselhof-Server geladen werden!\n"
                                       "Bitte laden Sie die notwendigen Dateien in das Unterverzeichniss 'conf' über "
                                       "einen anderen Weg."),
                        plat::vbCritical);
            return;
        }
        Fields f;
        // Without an existing list, "-" stands as the old version, so any other version in the
        // download gets written.
        QString oldVersion = QStringLiteral("-");
        if (file_exists(listPath)) {
            if (!first_line_fields(listPath, f) || f[1] != ListHeader) {
                prg_.MsgBox(QStringLiteral("Falsche Datei!\n") + listPath, plat::vbCritical);
                return;
            }
            oldVersion = f[2];
        }
        // The whole list must pass the loader's rules: a list the loader refuses would end every start.
        QStringList newLines;
        if (!plat::ReadLines(tempPath, newLines) || !list_lines_ok(newLines) || !split_line(newLines.first(), f)) {
            prg_.MsgBox(QStringLiteral("Falsche Datei!\n") + tempPath, plat::vbCritical);
            return;
        }
        // An equal version keeps the old file untouched, and the download is only removed.
        if (f[2] != oldVersion) {
            // Written beside the old list and renamed over it: a failed write keeps the old list.
            if (!plat::WriteLinesAtomic(listPath, newLines)) {
                prg_.MsgBox(QStringLiteral("Das File\nDecoder.Ver\nkonnte nicht abgespeichert werden!"),
                            plat::vbCritical, QStringLiteral("Fehler"));
                return;
            }
        }
        QFile::remove(tempPath);
        renewed = true;
    }();

    load_decoder_ver();

    if (renewed) {
        // The clamp keeps the loop inside DecTab even if DecAnzahl were out of range.
        const int n = std::clamp(DecAnzahl, 0, MaxRecords);
        for (int i = 1; i <= n; ++i) {
            const QString name = DecTab[i][15];
            // Names of two characters or fewer and names that are not plain ".idu" names are
            // skipped.
            if (name.size() <= 2 || !is_update_file_name(name)) continue;
            const QString local = prg_.path(QStringLiteral("Conf/") + name);
            // Only files missing in Conf are fetched. A failure is reported by http_get_file's own
            // messages and does not stop the remaining downloads.
            if (!file_exists(local)) http_get_file(download_url(name), local, UpdateMarker);
        }
    }
    prg_.Update().show_wait(0, QString(), QString());
}

bool Decoder::http_get_file(const QString& URL, const QString& LocalFile, const QString& Marker) {
    auto& pump = prg_.pump();
    // The last path segment, decoded, serves only as the file name in messages.
    const QString name = QUrl::fromPercentEncoding(URL.mid(URL.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    const QString host = QUrl(URL).host();
    const QByteArray marker = plat::EncodeCp1252(Marker);
    if (!prg_.hasHttp()) return false;  // a program without an internet control downloads nothing

    for (;;) {
        const double start = pump.now();
        auto& http = prg_.http();
        // Each attempt cancels any earlier request before opening the URL, which also covers the
        // error path that does not cancel.
        http.Cancel();
        http.OpenURL(URL);

        bool failed = false, timedOut = false;
        // A request counts as finished when it is no longer executing, or has completed or
        // disconnected, but never while the host is still being resolved.
        auto done = [&http] {
            const int st = http.InetState();
            return (!http.StillExecuting() || st == plat::icResponseCompleted || st == plat::icDisconnected) &&
                   st != plat::icResolvingHost;
        };
        while (!done()) {
            pump.pumpOnce();
            if (http.InetState() == plat::icError) {
                failed = true;
                break;
            }
            // The limit is 10 on the pump's clock, counted from the start of each attempt, not
            // from the first.
            if (pump.now() - start > 10) {
                timedOut = true;
                break;
            }
        }
        if (timedOut) {
            const int a = prg_.MsgBox(QStringLiteral("Eine Internetverbindung mit ") + host +
                                          QStringLiteral(" ist fehlgeschlagen!\n Timeout Fehler! "),
                                      plat::vbRetryCancel);
            http.Cancel();
            if (a == plat::vbRetry) continue;
            return false;
        }
        if (failed || http.InetState() == plat::icError) {
            const int a = prg_.MsgBox(QStringLiteral("Eine Internetverbindung mit ") + host +
                                          QStringLiteral(" ist fehlgeschlagen!\nFehlercode: ") +
                                          QString::number(http.ResponseCode()) + QStringLiteral(" : ") +
                                          http.ResponseInfo(),
                                      plat::vbRetryCancel, QStringLiteral("Internet-Fehler"));
            if (a == plat::vbRetry) continue;
            return false;
        }

        const QByteArray body = http.ResponseBody();
        // An update file the reader would refuse is not worth keeping: it is treated as not on the server.
        const bool tooLarge = Marker == UpdateMarker && body.size() > MaxUpdateFileBytes;
        // The marker, encoded the same way as the file, must appear within the first 33 bytes. It
        // is ListHeader for the list and UpdateMarker for update files.
        if (tooLarge || !body.left(33).contains(marker)) {
            prg_.MsgBox(QStringLiteral("Das File ") + name + QStringLiteral(" ist auf dem Server nicht vorhanden!"),
                        plat::vbCritical, QStringLiteral("Internet Ladefehler"));
            return false;
        }
        // On a failed save, Retry downloads the file again rather than only writing it again.
        if (plat::ReplaceFileAtomic(LocalFile, body)) return true;
        const int a = prg_.MsgBox(QStringLiteral("Das File\n") + name + QStringLiteral("\nkonnte nicht abgespeichert werden!"),
                                  plat::vbCritical | plat::vbRetryCancel, QStringLiteral("Fehler"));
        if (a != plat::vbRetry) return false;
    }
}
