#pragma once
// Help context numbers of the windows, each with the anchor of its page in help/index.html. The classic
// numbers (100010 to 100290) stand in MainWinMenus.cpp; these name the pages of the later windows.
namespace helpctx {

struct Page {
    int context;
    const char* anchor;
};

inline constexpr Page Dcc{100300, "#dcc"};                    // DCC programming window
inline constexpr Page NeueCVZeile{100310, "#dcc_neue_zeile"};  // "CV-Tabelle: neue Zeile"
inline constexpr Page Kennlinie{100320, "#kennlinie"};         // speed-table editor
inline constexpr Page Sound{100330, "#sound"};                 // sound window and sound upload
inline constexpr Page Lncv{100340, "#lncv"};                   // LNCV window
inline constexpr Page FktMapping{100350, "#fktmapping_erw"};   // extended function mapping
inline constexpr Page Pwm{100360, "#pwm_verlauf"};             // light-effect curve editor
inline constexpr Page ServicePanel{100370, "#service_panel"};  // the main window's service panel
inline constexpr Page Hilfe{100380, "#hilfe"};                 // the help viewer itself

inline constexpr Page kPages[] = {Dcc, NeueCVZeile, Kennlinie, Sound, Lncv, FktMapping, Pwm, ServicePanel, Hilfe};

// The version window's page is the "Info" menu's.
inline constexpr int Version = 100160;

}  // namespace helpctx
