#pragma once
class Program;

class BootKom {
public:
    explicit BootKom(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
