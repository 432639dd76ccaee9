// Writes the update files shipped in Conf/ (invented firmware for the simulated decoders) and the sample
// Intel HEX file for the service panel into a folder:
//   korvalin-make-update-files <folder>
#include "support/ShippedUpdateFiles.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const auto& f : idu::shippedUpdateFiles()) {
        QFile out(folder + QLatin1Char('/') + f.name);
        if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
            return 1;
        }
        std::printf("%s\n", qPrintable(out.fileName()));
    }
    return 0;
}
