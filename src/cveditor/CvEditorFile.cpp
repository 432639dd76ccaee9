/*
 * Writes and reads the CV editor's *.cv files. lines prints the comment line and then each
 * settable number with its value, read keeps the first line as the comment and parses each later
 * line through entry, and apply stores the parsed pairs into the CV block or the mapping block.
 * settable is the one filter all three use, so a file written here reads back to the same entries.
 */
#include "cveditor/CvEditorFile.h"

#include "cveditor/CvValues.h"
#include "platform/TextFile.h"

#include <QRegularExpression>

namespace editorfile {

QStringList lines(const QString& comment, const BlockArray& cv, const BlockArray& high) {
    plat::PrintWriter p;
    p.item(comment).line();
    for (int n = 1; n <= 253; ++n)
        if (settable(n)) p.item(n).zone().item(cv[n]).line();
    // Mapping entries 1..512 print as 1001..1512, and apply subtracts kMappingBase again when it
    // reads them back.
    for (int j = 1; j <= 512; ++j) p.item(kMappingBase + j).zone().item(high[j]).line();
    return p.lines();
}

bool settable(int number) {
    if (number >= 1 && number <= 253) return number != 7 && number != 8;
    return number > kMappingBase && number <= kMappingBase + 512;
}

std::optional<std::pair<int, int>> entry(const QString& line) {
    static const QRegularExpression pair(
        QStringLiteral("^[ \\t]*([0-9]+)(?:[ \\t]*,[ \\t]*|[ \\t]+)([0-9]+)[ \\t]*$"));
    const auto m = pair.match(line);
    if (!m.hasMatch()) return std::nullopt;
    const int number = cvvalues::box_number(m.captured(1));
    const int value = cvvalues::box_number(m.captured(2));
    // box_number saturates a long digit string, so a value such as 999999999 ends up above 255 and
    // the line is dropped rather than overflowing.
    if (!settable(number) || value > 255) return std::nullopt;
    return std::pair{number, value};
}

std::optional<Contents> read(const QString& path) {
    plat::ItemReader r;
    if (!r.open(path)) return std::nullopt;
    Contents c;
    QString line;
    if (r.LineInput(line)) c.comment = line;
    while (r.LineInput(line))
        if (const auto e = entry(line)) c.entries.push_back(*e);
    return c;
}

void apply(const Contents& contents, BlockArray& cv, BlockArray& high) {
    for (const auto& [number, value] : contents.entries) {
        // Contents built by other code skip entry's check, so apply filters again.
        if (!settable(number)) continue;
        if (number > kMappingBase) high[number - kMappingBase] = value;
        else cv[number] = value;
    }
}

}  // namespace editorfile
