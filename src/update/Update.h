#pragma once
class Program;

class Update {
public:
    explicit Update(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
