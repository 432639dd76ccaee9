// korvalin-tester on a real pseudo-terminal: started as a process, driven through Conf/COM<N>.
#include "SimFixture.h"

#include "PtyServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace simtest;

namespace {

using Clock = std::chrono::steady_clock;

// Reads up to n bytes from fd until the deadline.
Bytes readFor(int fd, std::size_t n, Clock::time_point deadline) {
    Bytes out;
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        std::uint8_t buf[256];
        const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
        if (r > 0) out.insert(out.end(), buf, buf + r);
        else if (r == 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    return out;
}

std::string readLine(int fd, Clock::time_point deadline) {
    std::string line;
    for (;;) {
        const Bytes b = readFor(fd, 1, deadline);
        if (b.empty() || b[0] == '\n') return line;
        line += char(b[0]);
    }
}

struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;   // its commands (standard input), when started with them
    int err = -1;  // their answers (standard error)

    bool start(const std::vector<std::string>& args, bool withCommands = false) {
        int fds[2], cmds[2] = {-1, -1}, answers[2] = {-1, -1};
        if (::pipe(fds) != 0) return false;
        if (withCommands && (::pipe(cmds) != 0 || ::pipe(answers) != 0)) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
        if (withCommands) {
            posix_spawn_file_actions_adddup2(&fa, cmds[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&fa, answers[1], STDERR_FILENO);
            for (int fd : {cmds[0], cmds[1], answers[0], answers[1]}) posix_spawn_file_actions_addclose(&fa, fd);
        } else {
            posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addclose(&fa, fds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        out = fds[0];
        if (withCommands) {
            ::close(cmds[0]);
            ::close(answers[1]);
            in = cmds[1];
            err = answers[0];
        }
        return rc == 0;
    }
    // One command line; returns its answer.
    std::string command(const std::string& line, Clock::time_point deadline) {
        const std::string l = line + "\n";
        if (::write(in, l.data(), l.size()) != ssize_t(l.size())) return "(not written)";
        return readLine(err, deadline);
    }
    // Exit status, or -1 when it did not end within the deadline.
    int wait(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {out, in, err})
            if (fd >= 0) ::close(fd);
    }
};

int openRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

const std::string binary = std::string(KORVALIN_BINARY_DIR) + "/korvalin-tester";

}  // namespace

TEST(TesterPty, ServesTheProgramThroughConfCom) {
    ASSERT_TRUE(QFile::exists(QString::fromStdString(binary))) << binary;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string conf = dir.path().toStdString();
    const std::string logPath = conf + "/traffic.log";
    const auto deadline = Clock::now() + std::chrono::seconds(5);

    Child child;
    ASSERT_TRUE(child.start({binary, "--conf", conf, "--com", "3", "--log", logPath}));
    const std::string slave = readLine(child.out, deadline);
    ASSERT_FALSE(slave.empty());
    const std::string link = conf + "/COM3";
    EXPECT_EQ(QFile::symLinkTarget(QString::fromStdString(link)).toStdString(), slave);

    // Two openings in a row: the server keeps serving after the program closes the port.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int fd = openRaw(link);
        ASSERT_GE(fd, 0);
        const Bytes m = cmd(9, 9);
        ASSERT_EQ(::write(fd, m.data(), m.size()), ssize_t(m.size()));
        EXPECT_EQ(readFor(fd, m.size() + 4, deadline), cat({m, ack(9)}));
        // A framed programming-track read of CV 1 from a plain serial client: echo, then the 14-byte answer.
        Bytes read(31, 0);
        const Bytes head = {0xED, 0x1F, 0x01, 0x49, 0x42, 0x71, 0x72, 0x01, 0x00, 0x00, 0x70, 0, 0, 0, 0, 0x10};
        std::copy(head.begin(), head.end(), read.begin());
        int chk = 0xFF;
        for (int i = 0; i < 30; ++i) chk ^= read[i];
        read[30] = static_cast<std::uint8_t>(chk);
        ASSERT_EQ(::write(fd, read.data(), read.size()), ssize_t(read.size()));
        const Bytes got = readFor(fd, read.size() + 14, deadline);
        ASSERT_EQ(got.size(), read.size() + 14);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 31), read);
        EXPECT_EQ(got[31], 0xE7);
        EXPECT_EQ(got[32], 0x0E);
        EXPECT_EQ(got[35], 0);  // status: done
        ::close(fd);
    }

    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.wait(deadline), 0);
    struct stat st{};
    EXPECT_NE(::lstat(link.c_str(), &st), 0);  // the link is gone
    QFile log(QString::fromStdString(logPath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_EQ(text.count("TX_Kommando (9, 9)"), 2);
    EXPECT_TRUE(text.contains("TX   E4 0B 00 01 09 09 00 00 00 00 11  echo"));
}

// Bytes written to the port; what came back within the deadline (echo and answer).
Bytes exchange(int fd, const Bytes& m, std::size_t answerSize, Clock::time_point deadline) {
    if (::write(fd, m.data(), m.size()) != ssize_t(m.size())) return {};
    return readFor(fd, m.size() + answerSize, deadline);
}

// From its command pipe the tester goes away as an unplugged adapter does (the program's side hangs up, the
// link goes) and comes back behind the same link as after a power loss: the decoder keeps what was written
// to it. A log that holds lines already (a run still going) is added to, not wiped.
TEST(TesterPty, GoesAwayAndComesBackWithItsDecoderOnCommand) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string conf = dir.path().toStdString();
    const std::string link = conf + "/COM1", logPath = conf + "/traffic.log";
    {
        QFile log(QString::fromStdString(logPath));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("logged before this tester\n");
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    Child child;
    ASSERT_TRUE(child.start({binary, "--conf", conf, "--log", logPath}, true));
    ASSERT_FALSE(readLine(child.out, deadline).empty());

    int fd = openRaw(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, progWrite(3, 77), 14, deadline), cat({progWrite(3, 77), progAnswer(0, 77)}));

    EXPECT_EQ(child.command("comeback", deadline), "not away");
    EXPECT_EQ(child.command("hangup", deadline), "ok");
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << "the program's side hangs up";
    ::close(fd);
    struct stat st{};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link goes";
    EXPECT_EQ(child.command("hangup", deadline), "already away");
    EXPECT_EQ(child.command("status short", deadline), "ok") << "its other commands still answer";

    const std::string back = child.command("comeback", deadline);
    ASSERT_EQ(back.rfind("ok /dev/", 0), 0u) << back;
    EXPECT_EQ(QFile::symLinkTarget(QString::fromStdString(link)).toStdString(), back.substr(3));
    fd = openRaw(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, progRead(3), 14, deadline), cat({progRead(3), progAnswer(0, 77)}));
    ::close(fd);

    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.wait(deadline), 0);
    QFile log(QString::fromStdString(logPath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.startsWith("logged before this tester\n"));
    EXPECT_EQ(text.count("line lost"), 1);
    EXPECT_EQ(text.count("tester restarted"), 1);
}

// Decoders given on the command line are put on in order, as the same lines on the pipe would; a line that
// is not answered "ok" stops the start before the port is served.
TEST(TesterPty, PutsDecodersOnFromItsCommandLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string conf = dir.path().toStdString();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    {
        Child child;
        ASSERT_TRUE(child.start({binary, "--conf", conf, "--decoder", "B:32k:5", "--decoder", "C", "--command",
                                 "decoder back A"},
                                true));
        ASSERT_FALSE(readLine(child.out, deadline).empty());
        EXPECT_EQ(child.command("decoder list", deadline),
                  "A default serial 124076833 (07654321) on the track; B 32k serial 5 (00000005) off; "
                  "C default serial 124076835 (07654323) off");
        ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
        EXPECT_EQ(child.wait(deadline), 0);
    }
    const std::vector<std::string> refused[] = {
        {"--decoder", "A"}, {"--decoder", "B:fast"}, {"--decoder", "B:32k:x"}, {"--command", "decoder back B"}};
    for (const auto& extra : refused) {
        SCOPED_TRACE(extra[1]);
        std::vector<std::string> args = {binary, "--conf", conf};
        args.insert(args.end(), extra.begin(), extra.end());
        Child child;
        ASSERT_TRUE(child.start(args));
        EXPECT_EQ(child.wait(deadline), 2);
        struct stat st{};
        EXPECT_NE(::lstat((conf + "/COM1").c_str(), &st), 0) << "no port served";
    }
}

TEST(TesterPty, RefusesToReplaceAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string conf = dir.path().toStdString();
    QFile plain(QString::fromStdString(conf + "/COM1"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep");
    plain.close();

    Child child;
    ASSERT_TRUE(child.start({binary, "--conf", conf}));
    EXPECT_EQ(child.wait(Clock::now() + std::chrono::seconds(5)), 1);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), QByteArray("keep"));
}

// Paced output on time: the server's thread sleeps without timer slack and spins the last stretch, so the
// echoes of a data phase leave within 20 us of their due time (median). The machine may be shared: the
// best of three phases counts.
TEST(TesterPty, PacedBytesLeaveOnTime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string conf = dir.path().toStdString();
    sim::Tester model;
    model.setPacing(true);
    sim::PtyServer server(model);
    std::string error;
    ASSERT_TRUE(server.open(conf, 1, error)) << error;
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    std::thread serving([&] { server.serve(stop[0], -1, nullptr); });
    const int fd = openRaw(conf + "/COM1");
    ASSERT_GE(fd, 0);

    // The program's side of a data phase: a byte, its echo, the next byte.
    constexpr int rounds = 3, count = 300;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool clean = true;
    for (int r = 0; r < rounds && clean; ++r) {
        const Bytes a = announce(7, count);
        clean = ::write(fd, a.data(), a.size()) == ssize_t(a.size()) && readFor(fd, a.size(), deadline) == a;
        for (int i = 0; i < count && clean; ++i) {
            const std::uint8_t b = std::uint8_t(i & 0x7F);
            clean = ::write(fd, &b, 1) == 1 && readFor(fd, 1, deadline) == Bytes{b};
        }
        clean = clean && readFor(fd, 4, deadline) == ack(0);
    }
    ::close(fd);
    [[maybe_unused]] const auto n = ::write(stop[1], "x", 1);
    serving.join();
    ::close(stop[0]);
    ::close(stop[1]);
    ASSERT_TRUE(clean) << "the data phases did not run through";

    std::vector<std::vector<double>> late(rounds);
    int phase = -1;
    for (const auto& e : model.log()) {
        if (e.kind == sim::LogKind::Event && e.text.ends_with(" opened")) ++phase;
        if (e.kind == sim::LogKind::Sent && e.text == "data echo" && phase >= 0 && phase < rounds) {
            ASSERT_GE(e.written, e.time);
            late[std::size_t(phase)].push_back(e.written - e.time);
        }
    }
    double best = 1;
    for (auto& l : late) {
        ASSERT_EQ(l.size(), std::size_t(count));
        std::nth_element(l.begin(), l.begin() + long(l.size() / 2), l.end());
        best = std::min(best, l[l.size() / 2]);
    }
    EXPECT_LT(best, 20e-6) << "median lateness of the best phase: " << best * 1e6 << " us";
}
