// Draws the macro editor's 32x32 pictures (palette, command and label pictures) and its three pointer
// icons into a folder: korvalin-pictures <folder>. Deterministic: the same build writes the same files.
// The results are committed in Conf/; run it again after changing a drawing.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

// Shared colours for every drawing. Each picture is painted on a 32x32 canvas in pixel
// coordinates, so all coordinates below lie roughly between 0 and 32.
const QColor kInk(30, 30, 30);
const QColor kRed(200, 30, 30);
const QColor kGreen(30, 150, 50);
const QColor kBlue(40, 80, 190);
const QColor kYellow(240, 200, 40);
const QColor kGrey(150, 150, 150);

// Pen with round caps and joins, so thick strokes end softly; the width defaults to 2 pixels.
QPen pen(const QColor& c, double w = 2) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Draws any short text, not only digits (for example "x=1", "F" or "S"), centred in the given
// rectangle in 13-pixel bold. The font and pen it sets stay on the painter for whatever the caller
// draws next.
void digit(QPainter& p, const QString& text, const QRectF& at, const QColor& c = kInk) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(at, Qt::AlignCenter, text);
}

// Seven-point arrow with its tip at (6,3), outlined in ink and filled white; it is used for
// cursor32.jpg through cursorPic.
void arrowPointer(QPainter& p) {
    QPolygonF a{{6, 3}, {6, 25}, {11, 20}, {15, 29}, {19, 27}, {15, 18}, {22, 18}};
    p.setPen(pen(kInk, 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(a);
}

// A pink quadrilateral with a lighter one overlapping its lower-left half, which shares the edge
// from (4,20) to (14,30), and a grey ground line along the bottom row.
void eraser(QPainter& p) {
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(230, 110, 140));
    p.drawPolygon(QPolygonF{{4, 20}, {16, 8}, {26, 18}, {14, 30}});
    p.setBrush(QColor(200, 200, 220));
    p.drawPolygon(QPolygonF{{4, 20}, {10, 14}, {20, 24}, {14, 30}});
    p.setPen(pen(kGrey, 1));
    p.drawLine(QPointF(2, 31), QPointF(30, 31));
}

// Three stacked rows, with the middle one outlined in green, and a green plus sign centred at
// (27,16) to the right of them.
void insertRow(QPainter& p) {
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(3, 3, 20, 7));
    p.drawRect(QRectF(3, 22, 20, 7));
    p.setBrush(Qt::white);
    p.setPen(pen(kGreen, 1.5));
    p.drawRect(QRectF(3, 12.5, 20, 7));
    p.setPen(pen(kGreen, 3));
    p.drawLine(QPointF(27, 10), QPointF(27, 22));
    p.drawLine(QPointF(21, 16), QPointF(31, 16));
}

// A solid row at the top left, a dashed outline of a row at the bottom right, and a blue diagonal
// whose arrowhead points at the dashed row.
void moveRow(QPainter& p) {
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(200, 220, 250));
    p.drawRect(QRectF(2, 3, 18, 8));
    p.setBrush(Qt::white);
    p.setPen(QPen(kInk, 1.2, Qt::DashLine));
    p.drawRect(QRectF(12, 21, 18, 8));
    p.setPen(pen(kBlue, 2.5));
    p.drawLine(QPointF(11, 12), QPointF(19, 20));
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF{{21, 22}, {14, 20}, {20, 14}});
}

// Pole at x=7; the cloth is a closed path of two cubic curves between x=8 and x=27, which gives it
// wavy top and bottom edges. Callers choose the cloth colour: grey for flag_32, red under the
// numbered flags.
void flagShape(QPainter& p, const QColor& cloth) {
    p.setPen(pen(kInk, 2));
    p.drawLine(QPointF(7, 3), QPointF(7, 30));
    p.setPen(pen(kInk, 1));
    p.setBrush(cloth);
    QPainterPath path;
    path.moveTo(8, 4);
    path.cubicTo(14, 1, 18, 8, 27, 5);
    path.lineTo(27, 17);
    path.cubicTo(18, 20, 14, 13, 8, 16);
    path.closeSubpath();
    p.drawPath(path);
}

// Draws no flag: a green disc with a white triangle pointing right.
void startFlag(QPainter& p) {
    p.setPen(pen(kInk, 1));
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF{{12, 9}, {12, 23}, {23, 16}});
}

// Chequered cloth of 3 rows by 5 columns of 4 x 4.33 cells, which fills the 20 x 13 rectangle (3 x
// 4.33 = 12.99). Cells where row plus column is even are filled, which is 8 of the 15, starting
// with the top-left cell.
void endFlag(QPainter& p) {
    p.setPen(pen(kInk, 2));
    p.drawLine(QPointF(6, 3), QPointF(6, 30));
    p.setPen(pen(kInk, 1));
    p.drawRect(QRectF(7, 4, 20, 13));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            if ((r + c) % 2 == 0) p.fillRect(QRectF(7 + c * 4, 4 + r * 4.33, 4, 4.33), kInk);
}

// A small grey box with a blue arc over it, from (4,8) to (26,20), and an arrowhead below the
// arc's end that points down to (26,27).
void skipNext(QPainter& p) {
    p.setPen(pen(kGrey, 1.5));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(4, 12, 12, 8));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(kBlue, 2.5));
    QPainterPath arc;
    arc.moveTo(4, 8);
    arc.cubicTo(10, -2, 24, 2, 26, 20);
    p.drawPath(arc);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF{{26, 27}, {21, 19}, {30, 19}});
}

// An arc curving up from the bottom left to a right-pointing arrowhead at (26,8). An empty target
// draws no label; any other target is written in red in the lower-right square from 14 to 32.
void jump(QPainter& p, const QString& target) {
    p.setPen(pen(kBlue, 2.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(6, 28);
    arc.cubicTo(4, 10, 12, 6, 20, 8);
    p.drawPath(arc);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF{{26, 8}, {19, 3}, {19, 13}});
    if (!target.isEmpty()) digit(p, target, QRectF(14, 14, 18, 18), kRed);
}

// Framed box holding the text "x=1".
void setVariable(QPainter& p) {
    p.setPen(pen(kInk, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 6, 26, 20));
    digit(p, QStringLiteral("x=1"), QRectF(3, 6, 26, 20), kBlue);
}

// Top and bottom bars, and a six-point glass polygon whose sides cross at (16,16), with yellow
// sand triangles in both halves.
void hourglass(QPainter& p) {
    p.setPen(pen(kInk, 2));
    p.drawLine(QPointF(7, 3), QPointF(25, 3));
    p.drawLine(QPointF(7, 29), QPointF(25, 29));
    p.setPen(pen(kInk, 1.2));
    p.setBrush(QColor(220, 235, 250));
    p.drawPolygon(QPolygonF{{9, 4}, {23, 4}, {16, 16}, {23, 28}, {9, 28}, {16, 16}});
    p.setPen(Qt::NoPen);
    p.setBrush(kYellow);
    p.drawPolygon(QPolygonF{{11, 6}, {21, 6}, {16, 14}});
    p.drawPolygon(QPolygonF{{16, 21}, {21, 27}, {11, 27}});
}

// Two seven-point arrows: a green one pointing right at the top and a red one pointing left below
// it. Each has a 4-pixel-high shaft and a 9-pixel-long head.
void direction(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF{{30, 10}, {21, 3}, {21, 8}, {4, 8}, {4, 12}, {21, 12}, {21, 17}});
    p.setBrush(kRed);
    p.drawPolygon(QPolygonF{{2, 22}, {11, 15}, {11, 20}, {28, 20}, {28, 24}, {11, 24}, {11, 29}});
}

// drawPie takes angles in sixteenths of a degree, so 0 to 180*16 is the upper half of the circle
// centred at (16,19). The ticks at polar angles 180, 150, ..., 0 run over that half from radius 10
// to 13, and the needle points at 50 degrees.
void speedometer(QPainter& p) {
    p.setPen(pen(kInk, 1.5));
    p.setBrush(Qt::white);
    p.drawPie(QRectF(2, 5, 28, 28), 0, 180 * 16);
    p.setPen(pen(kInk, 1));
    for (int i = 0; i <= 6; ++i) {
        QLineF tick = QLineF::fromPolar(13, 180 - i * 30).translated(16, 19);
        QLineF inner = QLineF::fromPolar(10, 180 - i * 30).translated(16, 19);
        p.drawLine(inner.p2(), tick.p2());
    }
    p.setPen(pen(kRed, 2));
    p.drawLine(QPointF(16, 19), QLineF::fromPolar(11, 50).translated(16, 19).p2());
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16, 19), 2, 2);
}

// Eight vertices at radius 14.5 around the centre; starting at 22.5 degrees makes the edges
// horizontal, vertical and diagonal.
void stopSign(QPainter& p) {
    QPolygonF oct;
    for (int i = 0; i < 8; ++i) oct << QLineF::fromPolar(14.5, 22.5 + i * 45).translated(16, 16).p2();
    p.setPen(pen(Qt::white, 1.5));
    p.setBrush(kRed);
    p.drawPolygon(oct);
    p.setPen(pen(Qt::white, 3));
    p.drawLine(QPointF(9, 16), QPointF(23, 16));
}

// A yellow circle with a grey base under it and a short ink line at the bottom.
void output(QPainter& p) {
    p.setPen(pen(kInk, 1.5));
    p.setBrush(kYellow);
    p.drawEllipse(QRectF(8, 3, 16, 16));
    p.setBrush(kGrey);
    p.drawRect(QRectF(11, 19, 10, 6));
    p.setPen(pen(kInk, 2));
    p.drawLine(QPointF(13, 28), QPointF(19, 28));
}

// Rounded key with a blue "F".
void functionKey(QPainter& p) {
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(230, 230, 230));
    p.drawRoundedRect(QRectF(3, 5, 26, 22), 4, 4);
    digit(p, QStringLiteral("F"), QRectF(3, 5, 26, 22), kBlue);
}

// Three diameters of length 26, at 90, 150 and 210 degrees and their opposites, give six arms 60
// degrees apart. Each arm gets two 4-pixel barbs at plus and minus 45 degrees, placed 70% of the
// way out (about 9.1 pixels from the centre).
void freezer(QPainter& p) {
    p.setPen(pen(kBlue, 2));
    for (int i = 0; i < 3; ++i) {
        QLineF l = QLineF::fromPolar(13, 90 + i * 60).translated(16, 16);
        QLineF o = QLineF::fromPolar(13, 270 + i * 60).translated(16, 16);
        p.drawLine(o.p2(), l.p2());
        for (const QLineF& end : {l, o}) {
            const QPointF tip = QLineF(end.p1(), end.p2()).pointAt(0.7);
            p.drawLine(tip, QLineF::fromPolar(4, end.angle() + 45).translated(tip).p2());
            p.drawLine(tip, QLineF::fromPolar(4, end.angle() - 45).translated(tip).p2());
        }
    }
}

// Blue body with its top-right corner cut from (25,3) to (29,7), two white panels and a small ink
// slot in the upper panel.
void save(QPainter& p) {
    p.setPen(pen(kInk, 1.2));
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF{{3, 3}, {25, 3}, {29, 7}, {29, 29}, {3, 29}});
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 3, 14, 9));
    p.drawRect(QRectF(7, 17, 18, 12));
    p.fillRect(QRectF(17, 5, 3, 5), kInk);
}

// A 280-degree arc from 60 degrees leaves an 80-degree gap at the upper right, where the arrowhead
// sits.
void reload(QPainter& p) {
    p.setPen(pen(kGreen, 3));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5, 5, 22, 22), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF{{19, 2}, {27, 8}, {18, 11}});
}

// Red flag with the number in the space under the cloth, below y=17.
void numberedFlag(QPainter& p, const QString& n) {
    flagShape(p, kRed);
    digit(p, n, QRectF(8, 17, 22, 15));
}

// Output file name and the drawing for it. The list a picture is in, not its name, decides the
// format.
struct Picture {
    const char* file;
    Draw draw;
};

void cursorPic(QPainter& p) { arrowPointer(p); }

}  // namespace

// The QGuiApplication must exist before any font or text rendering. Returns 2 on wrong usage, 1 if
// any file failed, and 0 otherwise.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvalin-pictures <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The result of mkpath is not checked; a folder that cannot be made shows up as failed saves.
    QDir().mkpath(dir);

    // Pictures saved as JPG on an opaque white ground. The lambdas bind each drawing's colour or
    // label.
    const std::vector<Picture> jpgs = {
        {"cursor32.jpg", cursorPic},
        {"eraser32.jpg", eraser},
        {"insert32.jpg", insertRow},
        {"copy32.jpg", moveRow},
        {"start32.jpg", startFlag},
        {"endflag32.jpg", endFlag},
        {"Skip next_32.jpg", skipNext},
        {"flag_32.jpg", [](QPainter& p) { flagShape(p, kGrey); }},
        {"jmp_32.jpg", [](QPainter& p) { jump(p, QString()); }},
        {"setvar32.jpg", setVariable},
        {"hourglass32.jpg", hourglass},
        {"direction32.jpg", direction},
        {"speedometer32.jpg", speedometer},
        {"stop_sign32.jpg", stopSign},
        {"ausgang32.jpg", output},
        {"funktion32.jpg", functionKey},
        {"freezer32.jpg", freezer},
        {"save32.jpg", save},
        {"reload32.jpg", reload},
        {"flag1_32.jpg", [](QPainter& p) { numberedFlag(p, QStringLiteral("1")); }},
        {"flag2_32.jpg", [](QPainter& p) { numberedFlag(p, QStringLiteral("2")); }},
        {"flag3_32.jpg", [](QPainter& p) { numberedFlag(p, QStringLiteral("3")); }},
        {"jmp1_32.jpg", [](QPainter& p) { jump(p, QStringLiteral("1")); }},
        {"jmp2_32.jpg", [](QPainter& p) { jump(p, QStringLiteral("2")); }},
        {"jmp3_32.jpg", [](QPainter& p) { jump(p, QStringLiteral("3")); }},
        {"jmpstart_32.jpg", [](QPainter& p) { jump(p, QStringLiteral("S")); }},
    };
    // Pointers: transparent around the drawing, hot spot at the top left.
    const std::vector<Picture> icons = {
        {"eraser32.ico", eraser},
        {"insert32.ico", insertRow},
        {"copy32.ico", moveRow},
    };

    // Counts the files whose save returned false; writing goes on after a failure.
    int failed = 0;
    // The ground is filled first because a new QImage's pixels are undefined. Antialiasing is
    // turned on for both shapes and text.
    auto paint = [](const Draw& draw, QImage::Format format, const QColor& ground) {
        QImage img(32, 32, format);
        img.fill(ground);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
        return img;
    };
    for (const Picture& pic : jpgs) {
        // JPG has no alpha, so RGB32 on white is used, saved at quality 95.
        const QImage img = paint(pic.draw, QImage::Format_RGB32, Qt::white);
        if (!img.save(dir + "/" + QString::fromUtf8(pic.file), "JPG", 95)) ++failed;
    }
    for (const Picture& pic : icons) {
        // ARGB32 on a transparent ground keeps the area around the drawing see-through in the ICO
        // files.
        const QImage img = paint(pic.draw, QImage::Format_ARGB32, Qt::transparent);
        if (!img.save(dir + "/" + QString::fromUtf8(pic.file), "ICO")) ++failed;
    }
    // Reports how many files failed but not which ones.
    if (failed) std::fprintf(stderr, "korvalin-pictures: %d files not written\n", failed);
    return failed ? 1 : 0;
}
