#pragma once
// The in-process tester model served on a pseudo-terminal from a thread of the test, in a temporary
// program folder: the real port and pump talk to it, and the model's state can be checked afterwards.
// Start it with ASSERT_NO_FATAL_FAILURE(served.start()); `stop()` (or the destructor) ends the serving.
// The tester can go away under the program (its pseudo-terminal hangs up, as an unplugged adapter does) and
// come back restarted on a new one behind the same Conf/COM1, its decoder's memory kept.
#include "support/LinkCheck.h"
#include "PtyServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace testsupport {

class ServedModel {
public:
    explicit ServedModel(sim::Profile profile = sim::Profile::Default) : model(profile), server_(model) {}
    ~ServedModel() { stop(); }
    ServedModel(const ServedModel&) = delete;
    ServedModel& operator=(const ServedModel&) = delete;

    void start() {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(conf());
        std::string error;
        ASSERT_TRUE(server_.open(conf().toStdString(), 1, error)) << error;
        ASSERT_NO_FATAL_FAILURE(serve());
    }
    void stop() {
        if (!serving_.joinable()) return;
        [[maybe_unused]] const auto n = ::write(stop_[1], "x", 1);
        serving_.join();
        server_.removeLink();
        for (int& fd : stop_) {
            ::close(fd);
            fd = -1;
        }
    }
    // The tester goes away when a message matching `sel` arrives (its echo and effect are lost with it).
    // Set before start(): the serving thread runs the hook.
    void hangUpOn(const sim::Selector& sel) {
        model.addHook(sel, [this](const sim::LogEntry&) { server_.hangUp(); });
    }
    // Hangs up now (the serving ends first).
    void hangUp() {
        stop();
        server_.hangUp();
    }
    // After a hang-up: the tester, restarted (its decoder reset), serves a new pseudo-terminal.
    void comeBack() {
        stop();
        std::string error;
        ASSERT_TRUE(server_.comeBack(error)) << error;
        ASSERT_NO_FATAL_FAILURE(serve());
    }
    QString conf() const { return dir.path() + "/Conf"; }
    // The end-of-run checks of every fixture, on the model itself once the serving has ended.
    void checkLinkAtEnd(Program* prg, bool refusalsWanted = false) {
        stop();
        testsupport::checkLinkAtEnd(model.wrongChecksums(), prg, refusalsWanted);
    }

    QTemporaryDir dir;
    sim::Tester model;

private:
    void serve() {
        ASSERT_EQ(::pipe(stop_), 0);
        serving_ = std::thread([this] { server_.serve(stop_[0], -1, nullptr); });
    }

    sim::PtyServer server_;
    int stop_[2] = {-1, -1};
    std::thread serving_;
};

// A test of a real program on the served model. The link's end check runs in the teardown, so an ASSERT
// that ends the body early cannot skip it. The body makes `prg` (makeRealProgram) and ends the serving
// (`served.stop()`) before it reads the model.
class ServedProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(served.start()); }
    void TearDown() override { served.checkLinkAtEnd(prg.get()); }

    ServedModel served;
    std::unique_ptr<Program> prg;
};

}  // namespace testsupport
