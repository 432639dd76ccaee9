// korvalin-tester on a real pseudo-terminal: started as a process, driven through Conf/COM<N>.
#include "SimFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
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

    bool start(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        out = fds[0];
        return rc == 0;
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
        if (out >= 0) ::close(out);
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
