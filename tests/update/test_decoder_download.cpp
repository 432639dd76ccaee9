// The list download and the update files against a real HTTP server on 127.0.0.1.
#include "platform/Http.h"
#include "platform/TextFile.h"
#include "support/HttpServer.h"
#include "support/ProgramFixture.h"
#include "update/Decoder.h"
#include "update/WaitWin.h"

#include <QDir>

namespace {

// The server paths the program asks for: the list itself and, under kPrefix, each update file by
// name. Decoder::download_url puts the server base from KORVALIN_SERVER in front of them, as
// TheServerIsASettingWithADefaultThatNeverResolves shows.
const QString kListPath = "/de_DE/service/download/software/decoder/Decoder.Ver";
const QString kPrefix = "/de_DE/service/download/software/decoder/";
// The general box that follows any failed list download. It comes after the box that names the
// cause (404, refused connection or time-out), and it comes last when the download gives up.
const QString kListFailed =
    "Die Decoderinformationen konnten nicht vom Brasselhof-Server geladen werden!\n"
    "Bitte laden Sie die notwendigen Dateien in das Unterverzeichniss 'conf' über einen anderen Weg.";
const QString kTimeout = "Eine Internetverbindung mit 127.0.0.1 ist fehlgeschlagen!\n Timeout Fehler! ";

// Builds a list of the given version: the header line, then one record per file. Each record has
// the key 44332211 + i, the article number 6140<i>, flash size 64, the text "Typ <i>" and the file
// name as its fifteenth field. Example: list("8", {"KEEP.idu"}) gives "##DecodertypenV1##;8" and
// "44332211;61400;64;12;1;1;1;1;1;0;1;0;0;Typ 0;KEEP.idu", joined with CR LF.
QByteArray list(const QString& version, const QStringList& files) {
    QStringList lines{"##DecodertypenV1##;" + version};
    for (int i = 0; i < files.size(); ++i)
        lines << QString("%1;6140%2;64;12;1;1;1;1;1;0;1;0;0;Typ %2;%3").arg(44332211 + i).arg(i).arg(files[i]);
    return plat::JoinLinesCrLf(lines);
}

// A body that starts with a fixed leading marker. The tag lets a test see which served body ended
// up on disk.
QByteArray updateFile(const QString& tag) { return "~Morventa2UpdateFile~" + tag.toLatin1() + "~rest of the file"; }

class Download : public testsupport::ProgramTest {
protected:
    // The server is driven by the same pump the program waits on, so it answers while the
    // program's code is blocked in its own wait loops.
    testsupport::HttpServer server{*env.pump};

    void SetUp() override {
        ASSERT_TRUE(server.listening());
        // Points every download URL at the local server for the rest of the test; TearDown removes
        // the setting again.
        qputenv("KORVALIN_SERVER", server.base().toLatin1());
        auto& http = prg().http();
        // Counts one started request each time the HTTP control reports icResolvingHost.
        http.StateChanged = [this](int state) { started_ += state == plat::icResolvingHost; };
        // The server's pacing is given two views of the client: whether the control is still
        // executing, and how many requests it has started.
        server.pace([&http] { return http.StillExecuting(); }, [this] { return started_; });
    }
    // Later tests then start from the default server address that
    // TheServerIsASettingWithADefaultThatNeverResolves checks.
    void TearDown() override { qunsetenv("KORVALIN_SERVER"); }

    Decoder& dec() { return prg().Decoder(); }
    QStringList prompts() const { return env.boxes->prompts(); }
    int started_ = 0;  // requests the control has started
    // Plays the list the program already has in Conf before the download runs.
    void localList(const QByteArray& bytes) { env.writeFile("Conf/Decoder.Ver", bytes); }
    // Files only, sorted by name, so the result can be compared with a sorted expected list.
    QStringList confFiles() const { return QDir(env.file("Conf")).entryList(QDir::Files, QDir::Name); }
    bool exists(const QString& rel) const { return QFile::exists(env.file(rel)); }
};

TEST_F(Download, ANewerListIsInstalledAndMissingUpdateFilesAreFetched) {
    // The local version 7 is older than the served 8, so the served list replaces it.
    localList(list("7", {"OLD.idu"}));
    // "AB" has two characters; as the message at the request check says, such a name means the
    // record has no update file.
    const QByteArray served = list("8", {"KEEP.idu", "NEW_01.idu", "AB"});
    server.serve(kListPath, served);
    server.serve(kPrefix + "KEEP.idu", updateFile("keep-new"));
    server.serve(kPrefix + "NEW_01.idu", updateFile("new"));
    // KEEP.idu is already present, so it is neither requested nor overwritten, even though the
    // server holds a newer body for it.
    env.writeFile("Conf/KEEP.idu", "already here");

    bool shownWhileLoading = false;
    // Samples the wait window on every pump step while the download runs, because it is only
    // visible during the update_decoder_files call.
    env.pump->addPoller(this, [&](double) {
        auto& w = prg().WaitWin();
        if (w.Visible() && w.Caption() == "Morventa 2" && w.WaitLbl.Caption() == "Lade Updatefiles")
            shownWhileLoading = true;
    });
    dec().update_decoder_files();
    // The poller captures the local flag by reference, so it must be gone before the test returns.
    env.pump->removePollers(this);

    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(env.readFile("Conf/Decoder.Ver"), served);
    // Decoder.temp is where a downloaded list lands before it is installed; the test wrong-headers
    // case shows it kept when the list is refused.
    EXPECT_FALSE(exists("Conf/Decoder.temp"));
    EXPECT_EQ(dec().DecListVersion, "8");
    // Three records, including the one named "AB".
    EXPECT_EQ(dec().DecAnzahl, 3);
    EXPECT_EQ(env.readFile("Conf/NEW_01.idu"), updateFile("new"));
    EXPECT_EQ(env.readFile("Conf/KEEP.idu"), "already here") << "an existing update file is never replaced";
    EXPECT_EQ(server.requests, (QStringList{kListPath, kPrefix + "NEW_01.idu"})) << "names of 2 characters mean none";
    EXPECT_TRUE(shownWhileLoading);
    EXPECT_FALSE(prg().WaitWin().Visible());
}

TEST_F(Download, TheInstalledListHasCrLfLineEndsWhateverTheServerSent) {
    // With no local list there is nothing to compare against, so the served list 9 is installed.
    QFile::remove(env.file("Conf/Decoder.Ver"));
    const QStringList before = confFiles();
    // The lines end in LF only, and the text field holds the single bytes \xf6\xdf.
    server.serve(kListPath, "##DecodertypenV1##;9\n44332211;1;64;1;0;0;0;0;0;0;0;0;0;Gr\xf6\xdf" "e;\n");
    dec().update_decoder_files();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(env.readFile("Conf/Decoder.Ver"),
              QByteArray("##DecodertypenV1##;9\r\n44332211;1;64;1;0;0;0;0;0;0;0;0;0;Gr\xf6\xdf" "e;\r\n"));
    // Field 14 is the record's text; its two single bytes come out as ö and ß.
    EXPECT_EQ(dec().DecTab[1][14], QString::fromUtf8("Größe"));
    // Nothing but the list is new: no temporary file stays behind.
    QStringList expected = before;
    expected << "Decoder.Ver";
    expected.sort();
    EXPECT_EQ(confFiles(), expected);
}

TEST_F(Download, TheSameVersionLeavesTheLocalListAndStillFetchesMissingFiles) {
    // The local and served lists have the same version, 7.
    const QByteArray local = list("7", {"A_01.idu"});
    localList(local);
    server.serve(kListPath, list("7", {"OTHER.idu"}));
    server.serve(kPrefix + "A_01.idu", updateFile("a"));
    dec().update_decoder_files();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(env.readFile("Conf/Decoder.Ver"), local);
    EXPECT_FALSE(exists("Conf/Decoder.temp"));
    EXPECT_EQ(env.readFile("Conf/A_01.idu"), updateFile("a"));
    // The served list is not installed, so the update file it alone names is never fetched.
    EXPECT_FALSE(exists("Conf/OTHER.idu"));
}

TEST_F(Download, AListNotOnTheServerKeepsTheLocalList) {
    const QByteArray local = list("7", {"A_01.idu"});
    localList(local);
    dec().update_decoder_files();  // the server answers 404 with a page
    // Two critical boxes: first the one naming the missing file, titled "Internet Ladefehler",
    // then kListFailed with an empty title.
    ASSERT_EQ(prompts(), (QStringList{"Das File Decoder.Ver ist auf dem Server nicht vorhanden!", kListFailed}));
    EXPECT_EQ(env.boxes->boxes[0].title, "Internet Ladefehler");
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_EQ(env.boxes->boxes[1].style, plat::vbCritical);
    EXPECT_EQ(env.boxes->boxes[1].title, "");
    EXPECT_EQ(env.readFile("Conf/Decoder.Ver"), local);
    EXPECT_EQ(dec().DecAnzahl, 1) << "the local list is loaded";
    EXPECT_EQ(server.requests, QStringList{kListPath}) << "no update files without a renewed list";
    EXPECT_FALSE(prg().WaitWin().Visible());
}

TEST_F(Download, AMissingUpdateFileShowsItsBoxAndTheRestGoesOn) {
    // Version 1 with no records, so every update file in the served version 2 counts as missing.
    localList(list("1", {}));
    server.serve(kListPath, list("2", {"GONE.idu", "B_02.idu"}));
    server.serve(kPrefix + "B_02.idu", updateFile("b"));
    dec().update_decoder_files();
    EXPECT_EQ(prompts(), QStringList{"Das File GONE.idu ist auf dem Server nicht vorhanden!"});
    EXPECT_FALSE(exists("Conf/GONE.idu"));
    EXPECT_EQ(env.readFile("Conf/B_02.idu"), updateFile("b"));
}

// http_get_file with Decoder::ListHeader accepts a body only if the case-sensitive marker ends
// within its first 33 bytes. The marker has 18 characters: after 15 filler bytes it ends at byte
// 33 and is accepted; after 16 it ends at byte 34 and is refused. A refused body is not saved and
// gets the "not on the server" box.
TEST_F(Download, TheMarkerMustBeInTheFirst33Bytes) {
    struct Case {
        QByteArray body;
        bool ok;
    } cases[] = {
        {"##DecodertypenV1##", true},                         // shorter than 33 bytes: searched whole
        {QByteArray(15, 'x') + "##DecodertypenV1##", true},   // ends at byte 33
        {QByteArray(16, 'x') + "##DecodertypenV1##", false},  // ends at byte 34
        {"##decodertypenV1##;1", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // Both the file and the boxes are reset each round, so exists and prompts reflect this
        // case alone.
        QFile::remove(env.file("Conf/T.dat"));
        env.boxes->boxes.clear();
        server.serve(kPrefix + "T.dat", c.body);
        EXPECT_EQ(dec().http_get_file(Decoder::download_url("T.dat"), env.file("Conf/T.dat"), Decoder::ListHeader), c.ok);
        EXPECT_EQ(exists("Conf/T.dat"), c.ok);
        if (c.ok) {
            EXPECT_EQ(env.readFile("Conf/T.dat"), c.body);
        } else {
            EXPECT_EQ(prompts(), QStringList{"Das File T.dat ist auf dem Server nicht vorhanden!"});
        }
    }
}

TEST_F(Download, ARefusedConnectionOffersRetry) {
    // Listening on port 0 takes a free port; closing it right away leaves a port where any
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    qputenv("KORVALIN_SERVER", QString("http://127.0.0.1:%1").arg(port).toLatin1());
    localList(list("7", {}));
    // Retry after the first box, Cancel after the second: two connection boxes, then kListFailed.
    env.boxes->answers = {plat::vbRetry, plat::vbCancel};
    dec().update_decoder_files();
    ASSERT_EQ(env.boxes->boxes.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const auto& b = env.boxes->boxes[i];
        EXPECT_TRUE(b.prompt.startsWith("Eine Internetverbindung mit 127.0.0.1 ist fehlgeschlagen!\nFehlercode: "))
            << b.prompt.toStdString();
        EXPECT_EQ(b.title, "Internet-Fehler");
        EXPECT_EQ(b.style, plat::vbRetryCancel);
    }
    EXPECT_EQ(env.boxes->boxes[2].prompt, kListFailed);
    // The list stays the local version 7.
    EXPECT_EQ(dec().DecListVersion, "7");
}

TEST_F(Download, ASlowServerShowsTheTimeoutBoxWithRetryAndCancel) {
    localList(list("7", {}));
    server.serve(kListPath, list("8", {}));
    // A 30-second delay is longer than the control waits, so every try times out.
    server.setDelay(30);
    // t0 is read from the pump's clock, so the durations below measure the time the program
    // waited.
    const double t0 = env.pump->now();
    env.boxes->answers = {plat::vbRetry, plat::vbCancel};
    dec().update_decoder_files();
    ASSERT_EQ(prompts(), (QStringList{kTimeout, kTimeout, kListFailed}));
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbRetryCancel);
    EXPECT_EQ(env.boxes->boxes[0].title, "");
    EXPECT_EQ(server.requests.size(), 2) << "Retry asks again";
    // Two tries of about ten seconds each, so between 20 and 22 seconds pass.
    EXPECT_GE(env.pump->now() - t0, 20.0);
    EXPECT_LT(env.pump->now() - t0, 22.0);
    EXPECT_EQ(dec().DecListVersion, "7");
}

TEST_F(Download, ARetryAfterATimeoutCanSucceed) {
    localList(list("7", {}));
    const QByteArray served = list("8", {});
    server.serve(kListPath, served);
    server.setDelay(12);
    // Called for each box. The first timeout box removes the delay and answers Retry, so the
    // second try gets the list at once and no kListFailed follows.
    env.boxes->onBox = [this](const plat::ScriptedMessageBoxes::Box&) {
        server.setDelay(0);
        return int(plat::vbRetry);
    };
    dec().update_decoder_files();
    EXPECT_EQ(prompts(), QStringList{kTimeout});
    EXPECT_EQ(env.readFile("Conf/Decoder.Ver"), served);
}

TEST_F(Download, AFetchWithinTenSecondsNeverTimesOut) {
    localList(list("7", {}));
    server.serve(kListPath, list("8", {}));
    // 9.5 seconds stays under the ten-second limit that the 12-second and 30-second cases run
    // into.
    server.setDelay(9.5);
    dec().update_decoder_files();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(dec().DecListVersion, "8");
}

TEST_F(Download, WrongHeadersShowFalscheDatei) {
    // A downloaded list that carries the marker but not as its first field: the temporary file stays.
    localList(list("7", {}));
    // The marker ends at byte 19, so it passes http_get_file's 33-byte check. It is not the first
    // field, so the installer refuses it.
    server.serve(kListPath, "x##DecodertypenV1##;9\r\n");
    dec().update_decoder_files();
    EXPECT_EQ(prompts(), QStringList{"Falsche Datei!\n" + env.file("Conf/Decoder.temp")});
    EXPECT_TRUE(exists("Conf/Decoder.temp"));
    EXPECT_EQ(dec().DecListVersion, "7");

    // A local list with a wrong header: the box names it, and the load then ends the program.
    env.boxes->boxes.clear();
    // A local header with V2: the program ends even though the server offers a valid list 9.
    localList("##DecodertypenV2##;7\r\n");
    server.serve(kListPath, list("9", {}));
    EXPECT_THROW(dec().update_decoder_files(), plat::ProgramEnded);
    EXPECT_EQ(prompts(), (QStringList{"Falsche Datei!\n" + env.file("Conf/Decoder.Ver"),
                                      "Keine Decoderdaten vorhanden!\nDas Programm muss beendet werden!"}));
}

TEST_F(Download, NoLocalListAndNoServerEndsTheProgram) {
    // No local list, and nothing is served for the list path, so the server answers 404.
    QFile::remove(env.file("Conf/Decoder.Ver"));
    EXPECT_THROW(dec().update_decoder_files(), plat::ProgramEnded);
    EXPECT_EQ(prompts().last(), "Keine Decoderdaten vorhanden!\nDas Programm muss beendet werden!");
}

TEST_F(Download, AHostileListCannotNameAPathAndNamesAreEncoded) {
    localList(list("1", {}));
    // Names with a path separator or a drive (records 1 to 4) are dropped: their file field is
    // left empty and never requested. The other two are kept as literal names and percent-encoded
    // in the URL: "%" becomes %25, and space, "#" and "?" become %20, %23 and %3F.
    server.serve(kListPath, list("2", {"../evil.idu", "..\\evil.idu", "sub/x.idu", "C:x.idu", "%2e%2e%2fx.idu",
                                       "a b#1?.idu"}));
    server.serve(kPrefix + "a%20b%231%3F.idu", updateFile("ok"));
    server.serve(kPrefix + "%252e%252e%252fx.idu", updateFile("pct"));
    dec().update_decoder_files();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(server.requests,
              (QStringList{kListPath, kPrefix + "%252e%252e%252fx.idu", kPrefix + "a%20b%231%3F.idu"}));
    EXPECT_EQ(env.readFile("Conf/a b#1?.idu"), updateFile("ok"));
    EXPECT_EQ(env.readFile("Conf/%2e%2e%2fx.idu"), updateFile("pct")) << "a literal name stays a name";
    // "evil.idu" one level above Conf, where "../evil.idu" would have pointed.
    EXPECT_FALSE(QFile::exists(env.file("evil.idu")));
    EXPECT_FALSE(QFile::exists(env.file("Conf/sub/x.idu")));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(dec().DecTab[i][15], "") << i;
}

// Names the download may write into Conf end in ".idu": the configuration, the update record, the list and
// COM port links stay out of its reach.
TEST_F(Download, OnlyUpdateFileNamesAreFetchedIntoConf) {
    // Files the download must leave as they are.
    env.writeFile("Conf/Korvalin.cfg", "1\r\n#FALSE#\r\n");
    env.writeFile("Conf/lastupdate.inf", "-1 \r\n");
    localList(list("1", {}));
    server.serve(kListPath, list("2", {"COM1", "Korvalin.cfg", "lastupdate.inf", "Decoder.temp", "OK.idu"}));
    for (const char* n : {"COM1", "Korvalin.cfg", "lastupdate.inf", "Decoder.temp"})
        server.serve(kPrefix + n, updateFile("hostile"));
    server.serve(kPrefix + "OK.idu", updateFile("ok"));
    dec().update_decoder_files();
    EXPECT_EQ(server.requests, (QStringList{kListPath, kPrefix + "OK.idu"}));
    EXPECT_FALSE(exists("Conf/COM1"));
    EXPECT_EQ(env.readFile("Conf/Korvalin.cfg"), "1\r\n#FALSE#\r\n");
    EXPECT_EQ(env.readFile("Conf/lastupdate.inf"), "-1 \r\n");
    EXPECT_EQ(env.readFile("Conf/OK.idu"), updateFile("ok"));
}

TEST_F(Download, AnUpdateFileLargerThanTheReaderTakesIsNotSaved) {
    localList(list("1", {}));
    server.serve(kListPath, list("2", {"BIG.idu"}));
    // The marker and tag push the body past Decoder::MaxUpdateFileBytes by their own length.
    server.serve(kPrefix + "BIG.idu", updateFile("big") + QByteArray(Decoder::MaxUpdateFileBytes, 'x'));
    dec().update_decoder_files();
    EXPECT_FALSE(exists("Conf/BIG.idu"));
    // A body that is too large gets the same box as a missing file.
    EXPECT_EQ(prompts(), QStringList{"Das File BIG.idu ist auf dem Server nicht vorhanden!"});
}

// A list with a right header but records the loader refuses never replaces the working list.
TEST_F(Download, AListTheLoaderWouldRefuseKeepsTheOldList) {
    QStringList tooMany{"##DecodertypenV1##;9"};
    // 101 records.
    for (int i = 0; i < 101; ++i) tooMany << QString("%1;1;64;1;0;0;0;0;0;0;0;0;0;x;X.idu").arg(10000000 + i);
    const struct {
        const char* what;
        QByteArray served;
    } cases[] = {
        {"a 21st field", "##DecodertypenV1##;9\r\n44332211;1;64;1;0;0;0;0;0;0;0;0;0;x;X.idu;;;;;;z\r\n"},
        {"101 records", plat::JoinLinesCrLf(tooMany)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts over from the old local list, with no boxes and an empty request log,
        // so the checks see this case alone.
        const QByteArray old = list("7", {"OLD.idu"});
        localList(old);
        env.boxes->boxes.clear();
        server.requests.clear();
        server.serve(kListPath, c.served);
        dec().update_decoder_files();
        EXPECT_EQ(prompts(), QStringList{"Falsche Datei!\n" + env.file("Conf/Decoder.temp")});
        EXPECT_EQ(env.readFile("Conf/Decoder.Ver"), old);
        EXPECT_EQ(dec().DecListVersion, "7");
        // A refused download does not end the program; only a missing or refused local list does,
        // as the earlier tests show.
        EXPECT_EQ(env.exit->ends, 0);
        EXPECT_EQ(server.requests, QStringList{kListPath}) << "no update files for a refused list";
    }
}

TEST_F(Download, TheServerIsASettingWithADefaultThatNeverResolves) {
    qunsetenv("KORVALIN_SERVER");
    // The default host lies under .invalid, a name that never resolves.
    EXPECT_EQ(Decoder::download_url("Decoder.Ver"),
              "https://download.korvalin.invalid/de_DE/service/download/software/decoder/Decoder.Ver");
    qputenv("KORVALIN_SERVER", "https://mirror.example/");
    // The space in the file name goes out as %20, and the trailing slash of the base is not
    // doubled.
    EXPECT_EQ(Decoder::download_url("a b.idu"),
              "https://mirror.example/de_DE/service/download/software/decoder/a%20b.idu");
}

TEST_F(Download, PlainHttpIsRefusedForAnyOtherHost) {
    auto& http = prg().http();
    // Plain HTTP to any host but the local test server is refused before a request starts: the
    // control is at once idle and in icError.
    http.OpenURL("http://example.invalid/x");
    EXPECT_FALSE(http.StillExecuting());
    EXPECT_EQ(http.InetState(), plat::icError);
    qputenv("KORVALIN_SERVER", "http://example.invalid");
    localList(list("7", {}));
    dec().update_decoder_files();
    // One connection box naming the host, then kListFailed; the server receives nothing.
    ASSERT_EQ(env.boxes->boxes.size(), 2u);
    EXPECT_EQ(env.boxes->boxes[0].title, "Internet-Fehler");
    EXPECT_TRUE(env.boxes->boxes[0].prompt.startsWith("Eine Internetverbindung mit example.invalid ist fehlgeschlagen!"));
    EXPECT_TRUE(server.requests.isEmpty());
}

}  // namespace
