#include "TrafficLog.h"

namespace sim {

void writeTrafficLog(Tester& tester, std::FILE* file) {
    if (file) {
        for (auto& e : tester.log()) std::fprintf(file, "%s\n", toText(e).c_str());
        std::fflush(file);
        // Sent entries go out once written, with their write time; the caller flushes the file when the
        // server is about to sleep, not per line, so writing it costs the paced bytes no time.
        tester.onLog = [file](const LogEntry& e) {
            if (e.kind != LogKind::Sent) std::fprintf(file, "%s\n", toText(e).c_str());
        };
        tester.onWritten = [file](const LogEntry& e) { std::fprintf(file, "%s\n", toText(e).c_str()); };
    }
    tester.setLogLimit(0);
}

}  // namespace sim
