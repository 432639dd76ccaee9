#pragma once
// The in-process tester model served on a pseudo-terminal from a thread of the test, in a temporary
// program folder: the real port and pump talk to it, and the model's state can be checked afterwards.
// Start it with ASSERT_NO_FATAL_FAILURE(served.start()); `stop()` (or the destructor) ends the serving.
#include "PtyServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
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
        ASSERT_EQ(::pipe(stop_), 0);
        serving_ = std::thread([this] { server_.serve(stop_[0], -1, nullptr); });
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
    QString conf() const { return dir.path() + "/Conf"; }

    QTemporaryDir dir;
    sim::Tester model;

private:
    sim::PtyServer server_;
    int stop_[2] = {-1, -1};
    std::thread serving_;
};

}  // namespace testsupport
