#pragma once
class Program;

class LNCV_Prog {
public:
    explicit LNCV_Prog(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
