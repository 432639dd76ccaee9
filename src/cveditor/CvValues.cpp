#include "cveditor/CvValues.h"

#include "platform/BoxMark.h"
#include "platform/VbText.h"

#include <QChar>

namespace cvvalues {

Range allowed(int cv) {
    switch (cv) {
    case 1: return {1, 127};         // short address
    case 17: return {128, 10239};    // the whole long address
    case 115: return {0, 4};
    case 141: return {0, 511};       // CV141 and CV142 together
    case 2: case 5: case 6: case 128: case 132: case 133: case 184: return {0, 63};
    default: break;
    }
    if ((cv >= 116 && cv <= 123) || (cv >= 150 && cv <= 157)) return {0, 64};
    return {0, 255};
}

int box_number(const QString& text) { return plat::LeadingDigits(text, kSaturated); }

bool box_ok(int cv, const QString& text) {
    // No long address: the fill's "-", and the "0" it shows once the collect has written "-" back as
    // CV17 = 192, CV18 = 0; refusing that would refuse the editor's own output.
    if (cv == 17 && (text == QStringLiteral("-") || text == QStringLiteral("0"))) return true;
    const Range r = allowed(cv);
    int v = 0;
    return plat::TypedNumberIn(text, r.min, r.max, v);
}

QString error_list(const std::array<int, 257>& marks) {
    QString list;
    for (int cv = 0; cv < static_cast<int>(marks.size()); ++cv) {
        if (marks[cv] != 1) continue;
        if (!list.isEmpty()) list += QStringLiteral(", ");
        list += QString::number(cv);
    }
    return list;
}

QString error_text(const QString& list) {
    return QStringLiteral("Es gibt falsch eingestellte CV's!!") + QChar(13) + QStringLiteral("CV: ") + list;
}

}  // namespace cvvalues
