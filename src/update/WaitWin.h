#pragma once
class Program;

class WaitWin {
public:
    explicit WaitWin(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
