// korvalin-tester: the simulated tester on a pseudo-terminal, linked as DIR/COM<N>.
#include "PtyServer.h"
#include "Tester.h"
#include "TrafficLog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The signal handler only writes a byte to stopPipe[1]; serve watches the read end to know when to
// stop.
int stopPipe[2] = {-1, -1};

// write is async-signal-safe; its result is dropped because a handler can do nothing about a
// failure.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto r = ::write(stopPipe[1], &c, 1);
}

int usage() {
    std::fprintf(stderr,
                 "usage: korvalin-tester --conf DIR [--com N] [--log FILE] [--profile NAME] [--pace]\n"
                 "                       [--decoder NAME[:PROFILE[:SERIAL]]]... [--command LINE]...\n"
                 "  profiles: %s\n"
                 "  standard input: status short | status heat | status sockets MASK | knob ... | mark TEXT |\n"
                 "                  decoder on NAME [PROFILE [SERIAL]] | decoder off | decoder back NAME |\n"
                 "                  decoder list | count wrong-checksums | hangup | comeback\n"
                 "                  (answers on standard error)\n"
                 "  --command runs a line of standard input at the start, --decoder NAME:PROFILE:SERIAL\n"
                 "  stands for --command 'decoder on NAME PROFILE SERIAL'; in the order given, each must answer ok\n",
                 sim::profileNames().c_str());
    // Exit code 2 means bad usage; a failing start command uses it too.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string conf, logFile, profileName = "default";
    int com = 1;
    bool pace = false;
    std::vector<std::string> startCommands;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument and advances i; when the flag comes last it gives null, which
        // leads to usage.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--conf") {
            const char* v = value();
            if (!v) return usage();
            conf = v;
        } else if (a == "--com") {
            const char* v = value();
            if (!v) return usage();
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            // The whole string must be digits between 1 and 255, so "3x" or "0" is rejected.
            if (*end || n < 1 || n > 255) return usage();
            com = int(n);
        } else if (a == "--log") {
            const char* v = value();
            if (!v) return usage();
            logFile = v;
        } else if (a == "--profile") {
            const char* v = value();
            if (!v) return usage();
            profileName = v;
        } else if (a == "--command") {
            const char* v = value();
            if (!v) return usage();
            startCommands.push_back(v);
        } else if (a == "--decoder") {
            const char* v = value();
            if (!v) return usage();
            std::string spec = v;
            // Colons become spaces, so NAME:PROFILE:SERIAL turns into the three words of a
            // "decoder on" command.
            std::replace(spec.begin(), spec.end(), ':', ' ');
            startCommands.push_back("decoder on " + spec);
        } else if (a == "--pace") {
            pace = true;
        } else {
            return usage();
        }
    }
    sim::Profile profile;
    // --conf is required, and an unknown profile name also leads to usage.
    if (conf.empty() || !sim::profileByName(profileName, profile)) return usage();

    sim::Tester tester(profile);
    tester.setPacing(pace);
    std::FILE* log = nullptr;
    if (!logFile.empty()) {
        // Appended: a tester started again during a run adds to its log instead of wiping it.
        log = std::fopen(logFile.c_str(), "a");
        if (!log) {
            std::fprintf(stderr, "korvalin-tester: cannot write %s: %s\n", logFile.c_str(), std::strerror(errno));
            return 1;
        }
    }
    // Called even without a log file, so the tester keeps no log entries either way.
    sim::writeTrafficLog(tester, log);
    // Start commands run in the order given and before the port opens; the first answer other than
    // "ok" stops the program.
    for (const auto& line : startCommands) {
        const std::string answer = sim::PtyServer::command(tester, line);
        if (answer != "ok") {
            std::fprintf(stderr, "korvalin-tester: %s: %s\n", line.c_str(), answer.c_str());
            // The hooks hold the FILE pointer, so they are cleared before fclose.
            tester.onLog = nullptr;
            tester.onWritten = nullptr;
            if (log) std::fclose(log);
            return 2;
        }
    }

    // The handlers are installed only after the pipe exists, since onSignal writes to its write
    // end.
    if (::pipe(stopPipe) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed peer returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    int rc = 0;
    {
        sim::PtyServer server(tester);
        std::string error;
        if (!server.open(conf, com, error)) {
            std::fprintf(stderr, "korvalin-tester: %s\n", error.c_str());
            rc = 1;
        } else {
            // The slave path is printed on standard output and flushed at once, so a process
            // reading it can open the port without waiting.
            std::printf("%s\n", server.slavePath().c_str());
            std::fflush(stdout);
            // The log is flushed only when the server is about to sleep, not after each line.
            if (log) server.beforeSleep = [log] { std::fflush(log); };
            server.serve(stopPipe[0], STDIN_FILENO, stderr);
            // The link is removed only after serve returns.
            server.removeLink();
        }
    }
    tester.onLog = nullptr;
    tester.onWritten = nullptr;
    if (log) std::fclose(log);
    return rc;
}
