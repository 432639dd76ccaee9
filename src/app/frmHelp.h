#pragma once
class Program;

class frmHelp {
public:
    explicit frmHelp(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
