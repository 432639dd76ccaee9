#pragma once
class Program;

class Formular {
public:
    explicit Formular(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
