#pragma once
class Program;

class CVWin {
public:
    explicit CVWin(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
