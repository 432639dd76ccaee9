#pragma once
// The programming-track module of the DCC window: its CV image, the four transfer lists, the
// manufacturer names of Conf/Hersteller.dat, and the read and write loops that walk a list CV by CV
// through the tester. The DCC window and its table start the loops; the module refreshes the window's
// boxes when a loop ends.
#include <QString>

#include <functional>

#include <array>
#include <optional>
#include <vector>

class Program;
class DCCProg;

class DCC_Prog_Modul {
public:
    explicit DCC_Prog_Modul(Program& prg);

    static constexpr int NoValue = 256;   // a CV that has not been read, shown as "-"
    static constexpr int LastCv = 1024;
    static constexpr int ListCount = 4;
    static constexpr int LastListPos = 1000;
    static constexpr int StandardList = 0, SpeedList = 1, UserList = 2, MakerList = 3;
    static constexpr int MakerFirstCv = 261, MakerLastPos = 11;  // manufacturer data CV 261..272

    // ---- module-level values ----
    std::array<int, LastCv + 1> CVWert{};  // element n = CV n (0..255) or NoValue; element 0 unused
    std::array<std::array<int, LastListPos + 1>, ListCount> CVListe{};
    std::array<int, ListCount> CVListeEnde{};  // last valid position of each list, inclusive
    int ListNr = 0;
    int ListPos = 0;
    int ProgCV = 0;
    int ProgVal = 0;
    int ProgWrVal = 0;
    int Abbruch = 0;  // -1: the running list transfer stops after the CV in progress
    std::array<QString, 257> Hersteller;  // by manufacturer number (CV8); 256 is "-"
    bool SpeedTabRead = false;
    // Who opened the speed-table editor last: 0 the CV editor (CVImage), 1 the DCC window (CVWert).
    int SpeedCaller = 0;
    QString CVFile;
    // The table's *.LST file; no value until a list menu or a *.CV file names one.
    std::optional<QString> LstFile;

    // The points a curve editor drew last, in its window's coordinates: the speed table fills 0..27,
    // the light-effect curve editor all 64. Whichever editor drew last owns them; the two are never
    // open together.
    struct KurvenPunkt {
        double x = 0;
        double y = 0;
    };
    static constexpr int CurvePoints = 64;
    std::array<KurvenPunkt, CurvePoints> KurvenPunkte{};
    // The point picked by the last mouse press in either curve editor, or -1 for none.
    int PunktNr = -1;

    // ---- procedures ----
    // New decoder: lists 0 and 1, the names, every CV without value, the window's boxes and caption.
    void DCCProg_init();
    // The window's CV list box and the value and bit cells of its table, from CVWert.
    void show_cv_list();
    // The standard-CV boxes, the CV7 and CV8 labels and the CV29 bit boxes, from CVWert.
    void show_basic_cvs();
    static QString cv_value_text(int value);
    // false: a job starts (Abbruch cleared, "Abbruch" on, the six transfer buttons off); true: it ended.
    void DCCProg_buttons(bool flag);
    void show_cv_bits(int row);
    void bits_to_value(int row);
    // "-", an empty text or digits only.
    static bool check_number(const QString& text);
    // The common end of both loops: boxes, list, manufacturer data label, buttons on.
    void refresh_dcc_display();
    // Read or write the CVs of list ListNr from position ListPos on. A write leaves out every CV without
    // a value in the image and those in `leaveOut` (a box or row without a value): nothing the user did
    // not give reaches the decoder. The closing status line names the CVs left out.
    void read_cv_list();
    void write_cv_list(const std::vector<int>& leaveOut = {});
    // The closing status line's note of the CVs a write left out ("" for none).
    static QString left_out_text(const std::vector<int>& cvs);

    // ---- Conf/Hersteller.dat ----
    // One line "85: Name": false for a line without a colon or with a number outside 0..256.
    static bool hersteller_line(const QString& line, int& number, QString& name);
    // Reads the file into Hersteller; a missing or unreadable file leaves the names as they are.
    void read_hersteller();

    // The speed-table editor's picture after a list-1 transfer: the points only once the table was read.
    void draw_speed_curve();

    // The manufacturer data label's text from CV 262 to 272 of the image.
    QString manufacturing_text() const;
    // The name CV8Lbl shows for a CV8 value ("-" for a value outside the table).
    QString hersteller_name(int cv8) const;

private:
    DCCProg& win();
    static bool validCv(int cv) { return cv >= 1 && cv <= LastCv; }
    // The list entry of the running loop, or 0 when ListNr/ListPos/the entry is out of range.
    int listEntry(int list, int pos) const;
    // Both loops: from ListPos to the list's end, `transfer` for each CV with its status caption
    // (`doing` and the CV), then `done` and the display refreshed. `skipIdentity` passes over CV 7 and
    // CV 8 after the first entry. A CV that `leaveOut` names is not transferred and is named after `done`.
    // An "Abbruch" ends the walk after the CV in hand.
    void walk_cv_list(const QString& doing, const QString& done, bool skipIdentity,
                      const std::function<bool(int cv)>& leaveOut, const std::function<void()>& transfer);
    Program& prg_;
};
