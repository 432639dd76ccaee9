#pragma once
class Program;

class LocoNet {
public:
    explicit LocoNet(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
