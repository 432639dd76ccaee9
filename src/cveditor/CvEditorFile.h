#pragma once
// The CV editor's *.cv files without the window: a comment line, then one print line per editable CV
// of the CV block (1..253 without CV7 and CV8) and one per entry of the function-mapping block as
// 1001..1512. Reading treats the file as untrusted: only lines that name something the file may set
// with a byte value are taken; the DCC window's CV files share the extension.
#include "link/BlockArray.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace editorfile {

inline const QString kFilter = QStringLiteral("CV-File |*.cv");
inline constexpr int kMappingBase = 1000;

// The 764 lines of a file.
QStringList lines(const QString& comment, const BlockArray& cv, const BlockArray& high);

// Whether a file line may set this number: CV1..253 but the firmware version and the manufacturer,
// and the mapping entries 1001..1512. Never the type identification, serial number or production time.
bool settable(int number);

// The pair of one number line ("29, 6", " 29            6 "); none unless it holds exactly two whole
// numbers, the first settable and the second 0..255.
std::optional<std::pair<int, int>> entry(const QString& line);

struct Contents {
    std::optional<QString> comment;  // the whole first line; none for an empty file
    std::vector<std::pair<int, int>> entries;
};

// The file's comment and its valid lines in file order; none when it cannot be read.
std::optional<Contents> read(const QString& path);

// Stores the entries: numbers from 1001 into `high` (minus 1000), the others into `cv`.
void apply(const Contents& contents, BlockArray& cv, BlockArray& high);

}  // namespace editorfile
