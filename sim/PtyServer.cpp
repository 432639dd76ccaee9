/*
 * Serves the simulated Tester over a pseudo-terminal that the program opens as a serial port.
 * open() makes the master/slave pair, sets the slave to raw 8N1 at 115200 and publishes
 * confDir/COM<n> as a symlink put in place by rename. serve() is a ppoll loop over the master, a
 * stop descriptor and a command descriptor: bytes read go to tester_.receive, due bytes from
 * tester_.takeDue are written back, and the sleep is sized from tester_.nextEvent(). Command lines
 * go to control(), which handles hangup and comeback itself and hands the rest to the static
 * command() parser. hangUp() sets master_ to -1, so away() is true, and comeBack() reopens with
 * the remembered folder and port.
 */
#include "PtyServer.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// A sleep ends this much before a deadline at the latest; the rest is spun.
constexpr double WakeEarly = 100e-6;

// The calling thread's timer slack for as long as it serves: the default 50 us would make every paced
// byte leave that much late.
class TimerSlack {
public:
    // prctl(PR_GET_TIMERSLACK) returns the slack as its result, so it is saved before the new
    // value is set and put back when the object goes out of scope.
    explicit TimerSlack(unsigned long ns) : old_(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
        ::prctl(PR_SET_TIMERSLACK, ns, 0, 0, 0);
    }
    ~TimerSlack() {
        // A negative result means the read failed, and then nothing is restored.
        if (old_ > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_), 0, 0, 0);
    }
    TimerSlack(const TimerSlack&) = delete;
    TimerSlack& operator=(const TimerSlack&) = delete;

private:
    int old_;
};

}  // namespace

PtyServer::PtyServer(Tester& tester) : tester_(tester) {
    // The raw steady-clock tick count at construction; now() measures from here.
    start_ = std::chrono::steady_clock::now().time_since_epoch().count();
}

PtyServer::~PtyServer() {
    removeLink();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

// Seconds since construction as a double, from the tick difference converted through
// duration<double>; for example, ticks worth 1.5 s give 1.5.
double PtyServer::now() const {
    const auto d = std::chrono::steady_clock::duration(std::chrono::steady_clock::now().time_since_epoch().count() -
                                                        start_);
    return std::chrono::duration<double>(d).count();
}

bool PtyServer::open(const std::string& confDir, int com, std::string& error) {
    // Only one pseudo-terminal at a time: master_ must be -1.
    if (!away()) {
        error = "already serving " + slavePath_;
        return false;
    }
    // Each failure records the reason and closes both descriptors back to -1, so away() stays true
    // and open() or comeBack() may be tried again.
    auto fail = [&](const std::string& why) {
        error = why;
        for (int* fd : {&slave_, &master_}) {  // away as before, so a later open() may try again
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        return false;
    };
    // For example, 0 or 256 fails here, before confDir_ and com_ are remembered.
    if (com < 1 || com > 255) return fail("port number must be 1 to 255");
    // Remembered even if a later step fails, so comeBack() retries with the same folder and port.
    confDir_ = confDir;
    com_ = com;
    struct stat st {};
    if (::stat(confDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("no folder " + confDir);
    linkPath_ = confDir + "/COM" + std::to_string(com);
    // A regular file or folder named COM<n> is left alone; linkPath_ is cleared so removeLink()
    // has nothing to touch.
    if (::lstat(linkPath_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        const std::string p = linkPath_;
        linkPath_.clear();
        return fail(p + " exists and is not a symbolic link; not replaced");
    }

    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return fail(std::string("posix_openpt: ") + std::strerror(errno));
    // The slave cannot be opened until both calls succeed; either failure is reported under the
    // grantpt label.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail(std::string("grantpt: ") + std::strerror(errno));
    const char* name = ::ptsname(master_);
    if (!name) return fail("ptsname failed");
    slavePath_ = name;
    // Our own slave descriptor keeps the master from seeing a hang-up while the program reopens the port.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return fail("cannot open " + slavePath_ + ": " + std::strerror(errno));
    termios tio {};
    if (::tcgetattr(slave_, &tio) != 0) return fail(std::string("tcgetattr: ") + std::strerror(errno));
    ::cfmakeraw(&tio);
    // One stop bit, no parity, eight data bits, modem lines ignored and the receiver on; the
    // master is then made non-blocking, so writeOut() and the serve loop's reads return at once
    // instead of waiting.
    tio.c_cflag &= ~(CSTOPB | PARENB | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) return fail(std::string("tcsetattr: ") + std::strerror(errno));
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // The link is first made under a temporary name that contains the process id, then renamed
    // over COM<n>, so a reader sees either the old link or the new one; for example, folder Conf,
    // port 3 and pid 4242 give Conf/.COM3.tmp4242.
    const std::string tmp = confDir + "/.COM" + std::to_string(com) + ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(slavePath_.c_str(), tmp.c_str()) != 0)
        return fail("cannot create link " + tmp + ": " + std::strerror(errno));
    if (::rename(tmp.c_str(), linkPath_.c_str()) != 0) {
        // errno is saved before unlink() can overwrite it.
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail("cannot rename link to " + linkPath_ + ": " + why);
    }
    // master_ is now open, so away() is false.
    return true;
}

void PtyServer::removeLink() {
    // Nothing to do before a successful link, or after one was already removed.
    if (linkPath_.empty() || slavePath_.empty()) return;
    char buf[512];
    const ssize_t n = ::readlink(linkPath_.c_str(), buf, sizeof buf - 1);
    // The link is deleted only while it still points to this server's slave, so a COM<n> that
    // another server has taken over since is kept; linkPath_ is cleared in every case.
    if (n > 0 && std::string(buf, std::size_t(n)) == slavePath_) ::unlink(linkPath_.c_str());
    linkPath_.clear();
}

void PtyServer::hangUp() {
    // The link goes first so that nothing opens the old slave path; setting master_ to -1 makes
    // away() true, which serve() sees on its next pass.
    removeLink();
    for (int* fd : {&slave_, &master_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool PtyServer::comeBack(std::string& error) {
    if (!away()) {
        error = "not away";
        return false;
    }
    // confDir_ is set only by a call to open(), so this catches a server that never served.
    if (confDir_.empty()) {
        error = "never served";
        return false;
    }
    // The line is marked restored before the restart, because Tester::enqueue drops every byte
    // while the line is lost; if the reopen fails it is marked lost again.
    tester_.setLineLost(false);
    tester_.restart();
    if (open(confDir_, com_, error)) return true;
    tester_.setLineLost(true);
    return false;
}

void PtyServer::writeOut(const std::vector<std::uint8_t>& bytes) {
    // Repeats until every byte is written; a partial write continues from where it stopped, EINTR
    // retries, and any other result, such as a full non-blocking master, drops the rest.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nobody reads the port (or no peer): the bytes are lost, as on a real line.
        return;
    }
}

void PtyServer::serve(int stopFd, int commandFd, std::FILE* reply) {
    // Held for the whole of serve() and restored when it returns.
    const TimerSlack slack(1);
    // Bytes from commandFd that do not yet end in a newline.
    std::string pendingLine;
    // Set when the master reports a hang-up or error with no peer; while set the master is not
    // polled and the wait is capped at 50 ms, so the loop checks again instead of waking at once
    // over and over.
    bool noPeer = false;
    // Makes setLineLost(true) happen once per hang-up rather than on every pass.
    bool wasAway = false;
    for (;;) {
        if (away()) {
            // Hung up: what the tester still had to say is lost with the line.
            if (!wasAway) tester_.setLineLost(true);
            wasAway = true;
            // Without commands nothing can bring the line back, so serving ends.
            if (commandFd < 0) return;
            noPeer = false;
        } else {
            wasAway = false;
            // Due bytes go out before the next wait is computed.
            writeOut(tester_.takeDue(now()));
        }
        const double next = away() ? INFINITY : tester_.nextEvent();
        double wait = next - now();
        // For example, an event due in 2 s, or none at all, gives a wait of 0.05 s.
        if (noPeer) wait = std::isfinite(wait) ? std::min(wait, 0.05) : 0.05;
        // Short waits skip the hook, so that spinning toward a near deadline is not delayed.
        if (beforeSleep && (!std::isfinite(wait) || wait > 1e-3)) beforeSleep();
        timespec ts {};
        timespec* tsp = nullptr;
        if (std::isfinite(wait)) {
            // Even without slack a sleep ends some tens of microseconds late: a near deadline is met by
            // spinning on zero-timeout polls (which still see the line and the commands), a far one by
            // sleeping until it is near.
            wait = wait < SpinBelow ? 0.0 : wait - WakeEarly;
            ts.tv_sec = time_t(wait);
            // For example, 1.25 s splits into 1 s and 250000000 ns; a null tsp lets ppoll wait
            // with no time limit.
            ts.tv_nsec = long((wait - double(ts.tv_sec)) * 1e9);
            tsp = &ts;
        }
        // poll skips entries whose descriptor is negative, so this leaves out the master while it
        // has no peer or is closed, and a commandFd of -1.
        pollfd fds[3] = {{noPeer || away() ? -1 : master_, POLLIN, 0}, {stopFd, POLLIN, 0}, {commandFd, POLLIN, 0}};
        // A null signal mask pointer leaves the thread's signal mask as it is during the wait.
        const int r = ::ppoll(fds, 3, tsp, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Cleared after every poll; the checks below set it again if the condition remains.
        noPeer = false;
        // Any event on the stop descriptor ends serving before anything else is read.
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            std::uint8_t buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                const double t = now();  // read together: the line clock spaces them
                // The master_ check stops the loop when a tester hook called hangUp() from inside
                // receive; the remaining bytes are then dropped.
                for (ssize_t i = 0; i < n && master_ >= 0; ++i) tester_.receive(buf[i], t);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                noPeer = true;  // EIO: no peer right now, not an end
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // A hang-up without readable data is likewise only no peer for now.
            noPeer = true;
        }
        if (fds[2].revents) {
            char buf[512];
            const ssize_t n = ::read(commandFd, buf, sizeof buf);
            if (n <= 0) {
                commandFd = -1;  // end of input: keep serving
            } else {
                pendingLine.append(buf, std::size_t(n));
                std::size_t nl;
                // Each complete line is taken out and answered in turn; an unfinished tail waits
                // for more bytes.
                while ((nl = pendingLine.find('\n')) != std::string::npos) {
                    const std::string line = pendingLine.substr(0, nl);
                    pendingLine.erase(0, nl + 1);
                    const std::string answer = control(line);
                    // Blank lines give an empty answer and therefore no reply line.
                    if (reply && !answer.empty()) {
                        std::fprintf(reply, "%s\n", answer.c_str());
                        std::fflush(reply);
                    }
                }
                // A tail longer than 4096 bytes with no newline is thrown away.
                if (pendingLine.size() > 4096) pendingLine.clear();
            }
        }
    }
}

std::string PtyServer::control(const std::string& line) {
    std::istringstream in(line);
    std::string verb, rest;
    in >> verb >> rest;
    // Only the bare words count here; "hangup x" goes on to command(), which does not know it.
    if (verb == "hangup" && rest.empty()) {
        if (away()) return "already away";
        hangUp();
        return "ok";
    }
    if (verb == "comeback" && rest.empty()) {
        if (!away()) return "not away";
        std::string error;
        if (!comeBack(error)) return "cannot come back: " + error;
        // The reply names the new slave path, because a new pseudo-terminal was opened.
        return "ok " + slavePath_;
    }
    return command(tester_, line);
}

namespace {

// A serial number as the program shows it (decimal) or in hex with 0x.
bool parseSerial(const std::string& text, std::uint32_t& out) {
    // Decimal, or hex after 0x or 0X. from_chars must consume all of the text and fit a 32-bit
    // value: "0x1F" gives 31, while "", "0x", "12a" and "4294967296" fail.
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, out, hex ? 16 : 10);
    return first != last && ec == std::errc() && end == last;
}

std::string decoderCommand(Tester& tester, const std::string& line) {
    std::istringstream in(line);
    std::string verb, what, name, profileText, serialArg, extra;
    in >> verb >> what >> name >> profileText >> serialArg >> extra;
    const std::string usage =
        "usage: decoder on NAME [PROFILE [SERIAL]] | decoder off | decoder back NAME | decoder list";
    std::string error;
    if (what == "on" && !name.empty() && extra.empty()) {
        // The profile word is optional; an unknown name gets an answer listing every known
        // profile.
        Profile p = Profile::Default;
        if (!profileText.empty() && !profileByName(profileText, p))
            return "unknown profile " + profileText + " (" + profileNames() + ")";
        std::optional<std::uint32_t> serial;
        if (!serialArg.empty()) {
            std::uint32_t v = 0;
            if (!parseSerial(serialArg, v)) return "bad serial number " + serialArg + " (0 to 4294967295)";
            serial = v;
        }
        // With no serial given, addDecoder picks a free one.
        return tester.addDecoder(name, p, serial, &error) ? "ok" : error;
    }
    // "off" takes no name and acts on whichever decoder is on the track.
    if (what == "off" && name.empty()) return tester.takeDecoderOff() ? "ok" : "no decoder on the track";
    // "back" takes exactly one name.
    if (what == "back" && !name.empty() && profileText.empty())
        return tester.putDecoderBack(name, &error) ? "ok" : error;
    if (what == "list" && name.empty()) {
        std::string out;
        // Entries are joined with "; ", so an empty bank gives an empty reply.
        for (const auto& d : tester.decoders())
            out += (out.empty() ? "" : "; ") + d.name + " " + profileName(d.profile) + " " + serialText(d.serial) +
                   (d.onTrack ? " on the track" : " off");
        return out;
    }
    return usage;
}

}  // namespace

std::string PtyServer::command(Tester& tester, const std::string& line) {
    std::istringstream in(line);
    std::string verb, what, arg;
    in >> verb >> what >> arg;
    // An empty or blank line gets no answer.
    if (verb.empty()) return {};
    if (verb == "status") {
        if (what == "short") {
            tester.sendStatus(0, 0x20);
            return "ok";
        }
        if (what == "heat") {
            tester.sendStatus(0, 0x08);
            return "ok";
        }
        if (what == "sockets" && !arg.empty()) {
            char* end = nullptr;
            // Base 0 accepts decimal, 0x hex or octal with a leading 0: "0x7F" gives 127 and is
            // taken, while "0x80" or "12abc" give "bad mask".
            const unsigned long mask = std::strtoul(arg.c_str(), &end, 0);
            if (*end || mask > 0x7F) return "bad mask";
            tester.setSockets(std::uint8_t(mask));
            // The mask is stored first, then sent as a status message of type 1.
            tester.sendStatus(1, std::uint8_t(mask));
            return "ok";
        }
        return "usage: status short | status heat | status sockets MASK";
    }
    if (verb == "mark") {
        // A note in the log, e.g. around a measured stretch of traffic.
        const auto at = line.find("mark");
        // The first "mark" in the line is the verb itself, since it is the first word; the text
        // after it has its leading spaces removed.
        std::string text = line.substr(at + 4);
        text.erase(0, text.find_first_not_of(' '));
        tester.note("mark " + text);
        return "ok";
    }
    if (verb == "count") {
        // What a test over the pseudo-terminal checks at its end, as the in-process tests read it directly.
        if (what == "wrong-checksums") return "wrong-checksums " + std::to_string(tester.wrongChecksums());
        return "usage: count wrong-checksums";
    }
    if (verb == "knob") {
        // Each of these names becomes a knob of its kind, added with a default-constructed
        // selector.
        static const std::pair<const char*, KnobKind> once[] = {{"lose-next", KnobKind::LoseMessage},
                                                                {"drop-echo-next", KnobKind::DropEcho},
                                                                {"no-answer-next", KnobKind::NoAnswer}};
        for (auto& [n, k] : once)
            if (what == n) {
                tester.addKnob(Knob{.kind = k, .sel = {}});
                return "ok";
            }
        if (what == "refuse-block-data") {
            // Every block's data answered with a wrong acknowledge: a write cut after its erase, by hand.
            tester.addKnob(Knob{.kind = KnobKind::ForcedReply,
                                .sel = {.family = Family::DataPhase, .command = 5, .every = true},
                                .arg = 77});
            return "ok";
        }
        if (what == "line-lost") {
            // Marking the line lost also throws away whatever the tester had queued.
            tester.setLineLost(true);
            return "ok";
        }
        if (what == "line-back") {
            tester.setLineLost(false);
            return "ok";
        }
        if (what == "decoder-absent" || what == "decoder-present") {
            // One branch serves both words: only "decoder-present" sets true.
            tester.setDecoderPresent(what == "decoder-present");
            return "ok";
        }
        if (what == "clear") {
            tester.clearKnobs();
            return "ok";
        }
        return "usage: knob lose-next | drop-echo-next | no-answer-next | refuse-block-data | line-lost | "
               "line-back | decoder-absent | decoder-present | clear";
    }
    // The decoder parser reads the whole line again from its first word.
    if (verb == "decoder") return decoderCommand(tester, line);
    return "unknown command (status ..., knob ..., decoder ..., mark TEXT, count ..., hangup, comeback)";
}

}  // namespace sim
