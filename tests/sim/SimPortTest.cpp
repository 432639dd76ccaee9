// The in-process serial double in front of the simulated tester.
#include "SimFixture.h"
#include "sim/SimPort.h"

#include "platform/Pumps.h"

using namespace simtest;

namespace {

struct SimPortTest : ::testing::Test {
    sim::Tester tester;
    plat::VirtualPump pump;
    sim::SimPort port{tester, pump};
    int events = 0;

    SimPortTest() {
        port.onComm = [this] { ++events; };
    }
    void write(const Bytes& m) {
        for (auto b : m) ASSERT_TRUE(port.output(b));
    }
    Bytes read() {
        const QByteArray in = port.input();
        return Bytes(in.begin(), in.end());
    }
};

}  // namespace

TEST_F(SimPortTest, OpensOnlyTheTestersPort) {
    struct Case {
        int port;
        bool present;
        bool opens;
    };
    for (const Case& c : {Case{1, true, true}, Case{2, true, false}, Case{1, false, false}}) {
        sim::Tester t;
        sim::SimPort p(t, pump);
        p.setDevicePresent(c.present);
        ASSERT_TRUE(p.setCommPort(c.port));
        EXPECT_EQ(p.setPortOpen(true), c.opens) << c.port << c.present;
        EXPECT_EQ(p.portOpen(), c.opens);
    }
    port.setTesterPort(7);
    EXPECT_FALSE(port.setCommPort(0));
    EXPECT_FALSE(port.setCommPort(256));
    EXPECT_TRUE(port.setCommPort(7));
    EXPECT_TRUE(port.setPortOpen(true));
    EXPECT_FALSE(port.setCommPort(3));  // refused while open
    EXPECT_EQ(port.commPort(), 7);
}

TEST_F(SimPortTest, BytesTravelThroughThePump) {
    EXPECT_FALSE(port.output(0xE4));  // closed: nothing reaches the tester
    EXPECT_TRUE(tester.channelCommands().empty());
    ASSERT_TRUE(port.setPortOpen(true));
    write(cmd(9, 9));
    EXPECT_TRUE(read().empty());
    pump.pumpOnce();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(port.commEvent(), plat::comEvReceive);
    EXPECT_EQ(read(), cat({cmd(9, 9), ack(9)}));
    EXPECT_TRUE(read().empty());
    pump.advance(0.01);
    EXPECT_EQ(events, 1);  // no bytes, no event

    // The tester's time is the pump's: an answer due later arrives after that much virtual time.
    tester.addKnob({.kind = sim::KnobKind::DelayAnswer, .sel = {.family = sim::Family::Command}, .delay = 0.5});
    write(cmd(9, 9));
    pump.advance(0.49);
    EXPECT_EQ(read(), cmd(9, 9));
    pump.advance(0.02);
    EXPECT_EQ(read(), ack(9));

    // What falls due while the port is closed is lost.
    write(cmd(1, 4));
    ASSERT_TRUE(port.setPortOpen(false));
    pump.pumpOnce();
    ASSERT_TRUE(port.setPortOpen(true));
    pump.pumpOnce();
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(tester.txParameter(), 4u);
}

TEST_F(SimPortTest, PollerGoesWithThePort) {
    sim::Tester t;
    {
        sim::SimPort p(t, pump);
        ASSERT_TRUE(p.setPortOpen(true));
        for (auto b : cmd(9, 9)) p.output(b);
    }
    // A poller left behind would call the destroyed port, which would take the tester's answer.
    pump.pumpOnce();
    EXPECT_EQ(t.takeDue(pump.now()), cat({cmd(9, 9), ack(9)}));
}
