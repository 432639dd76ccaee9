#pragma once
class Program;

class VersionKorvalin {
public:
    explicit VersionKorvalin(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
