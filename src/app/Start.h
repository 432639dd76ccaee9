#pragma once
class Program;

class Start {
public:
    explicit Start(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
