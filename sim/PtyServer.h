#pragma once
// Serves a simulated tester on a pseudo-terminal, linked as Conf/COM<N>, so the real program can open it
// like a serial port.
#include "Tester.h"

#include <cstdio>
#include <functional>
#include <string>

namespace sim {

class PtyServer {
public:
    explicit PtyServer(Tester& tester);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pseudo-terminal and links confDir/COM<com> to its slave. False with error set on failure.
    bool open(const std::string& confDir, int com, std::string& error);
    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return linkPath_; }

    // Serves until stopFd becomes readable. Lines from commandFd (-1: none) are tester commands; their
    // replies go to reply (may be null). The calling thread's timer slack is 1 ns meanwhile, and a byte due
    // within SpinBelow is waited for by spinning, so the tester's bytes leave on time. After a hang-up it
    // returns, unless there are commands: then it waits for them, and "comeback" serves again.
    void serve(int stopFd, int commandFd, std::FILE* reply);
    static constexpr double SpinBelow = 150e-6;
    // Called before the server sleeps longer than a millisecond or without a deadline (e.g. to flush a log).
    std::function<void()> beforeSleep;

    // Removes the link if it still points to this server's slave.
    void removeLink();
    // The tester goes away as an unplugged adapter does: the link goes, the pseudo-terminal closes (the
    // program's side hangs up) and bytes still queued are lost. May be called from a hook of the tester
    // while serving: serve() then returns (with commands it waits for them). open() or comeBack() serves a
    // new pseudo-terminal afterwards.
    void hangUp();
    bool away() const { return master_ < 0; }
    // After a hang-up: the tester comes back as after losing its power (its decoder reset, its memory
    // kept) on a new pseudo-terminal behind the same link. False with error set when it cannot.
    bool comeBack(std::string& error);

    // One command line of this server: "hangup" and "comeback", else a tester command.
    std::string control(const std::string& line);
    // One tester command line ("status short", "knob lose-next", ...); returns the reply text.
    static std::string command(Tester& tester, const std::string& line);

private:
    double now() const;
    void writeOut(const std::vector<std::uint8_t>& bytes);

    Tester& tester_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
    std::string confDir_;
    int com_ = 0;
    long long start_ = 0;
};

}  // namespace sim
