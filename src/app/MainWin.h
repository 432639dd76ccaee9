#pragma once
class Program;

class MainWin {
public:
    explicit MainWin(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
