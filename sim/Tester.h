#pragma once
// The simulated decoder tester: one device model driven by a clock it is given.
// Received bytes go in with their arrival time; the bytes the tester sends come out with the time they are due.
#include <cstdint>
#include <limits>
#include <vector>

namespace sim {

class Tester {
public:
    Tester();
    ~Tester();

    // A byte from the program, arriving at time t (seconds).
    void receive(std::uint8_t byte, double t);
    // The tester's bytes due at or before t, in order; removes them from the queue.
    std::vector<std::uint8_t> takeDue(double t);
    // Earliest time at which a byte becomes due or a timer of the model runs out; +inf if none.
    double nextEvent() const;

    // (State, profiles, fault knobs and the traffic log follow.)
};

}  // namespace sim
