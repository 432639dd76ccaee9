#pragma once
// Where each part of the main window lies, in twips (15 per pixel) of the client area.
#include <QRect>

namespace mainlayout {
inline constexpr QRect Sockets{120, 120, 7800, 1200};      // DecStecker
inline constexpr QRect Throttle{120, 1440, 7800, 5640};    // FahrpultFrame
inline constexpr QRect Prog{8040, 120, 8400, 6960};        // ProgFrame
inline constexpr QRect Service{120, 7200, 5400, 3600};     // ComPort service controls
inline constexpr QRect MenuButtons{5640, 7200, 3000, 3600};  // update / database / LNCV buttons
inline constexpr QRect ProgService{8760, 7200, 7680, 3600};  // "Lese CV's", loco data format, track
inline constexpr QRect SusiTests{240, 10920, 16200, 1140};   // SUSI test buttons and boxes
// The service panel lies below the normally visible part: the user enlarges the window to reach it.
inline constexpr QRect ServicePanel{120, 12240, 16320, 2280};
inline constexpr int ClientWidth = 16560;
inline constexpr int ClientHeight = 12120;
}  // namespace mainlayout
