#pragma once
class Program;

class ComPortWin {
public:
    explicit ComPortWin(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
