#pragma once
// Windows RGB colour values (0x00BBGGRR, red in the low byte) as the windows store and compare them,
// and their conversion to QColor. Values with the top bit set name a system colour (0x80000000 + index);
// they stay symbolic in the controls and are resolved against the palette only when drawn.
#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace plat {

inline constexpr int vbBlack = 0x000000;
inline constexpr int vbRed = 0x0000FF;
inline constexpr int vbGreen = 0x00FF00;
inline constexpr int vbYellow = 0x00FFFF;
inline constexpr int vbBlue = 0xFF0000;
inline constexpr int vbMagenta = 0xFF00FF;
inline constexpr int vbCyan = 0xFFFF00;
inline constexpr int vbWhite = 0xFFFFFF;

// System colours.
inline constexpr int vbSystemColorBase = static_cast<int>(0x80000000u);
inline constexpr int vbWindowBackground = vbSystemColorBase + 5;
inline constexpr int vbWindowText = vbSystemColorBase + 8;
inline constexpr int vbHighlight = vbSystemColorBase + 13;
inline constexpr int vbHighlightText = vbSystemColorBase + 14;
inline constexpr int vbButtonFace = vbSystemColorBase + 15;
inline constexpr int vbButtonShadow = vbSystemColorBase + 16;
inline constexpr int vbGrayText = vbSystemColorBase + 17;
inline constexpr int vbButtonText = vbSystemColorBase + 18;

inline bool isSystemColor(int value) { return (static_cast<unsigned>(value) & 0x80000000u) != 0; }

inline QColor systemColor(int value, const QPalette& pal) {
    switch (static_cast<unsigned>(value) & 0xFFu) {
    case 5: return pal.color(QPalette::Base);
    case 7: case 8: case 23: return pal.color(QPalette::Text);
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: case 4: case 24: return pal.color(QPalette::Button);
    case 16: return pal.color(QPalette::Dark);
    case 17: return pal.color(QPalette::PlaceholderText);
    case 18: case 9: return pal.color(QPalette::ButtonText);
    case 20: case 22: return pal.color(QPalette::Light);
    case 21: return pal.color(QPalette::Shadow);
    default: return pal.color(QPalette::Window);
    }
}

// A Windows colour value as QColor; system colours are taken from `pal`.
inline QColor colorFromWin(int bgr, const QPalette& pal) {
    if (isSystemColor(bgr)) return systemColor(bgr, pal);
    const unsigned v = static_cast<unsigned>(bgr);
    return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu), static_cast<int>((v >> 16) & 0xFFu));
}
inline QColor colorFromWin(int bgr) { return colorFromWin(bgr, QGuiApplication::palette()); }

inline int winFromColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

}  // namespace plat
