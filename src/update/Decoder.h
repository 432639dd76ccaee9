#pragma once
class Program;

class Decoder {
public:
    explicit Decoder(Program& prg) : prg_(prg) {}

private:
    [[maybe_unused]] Program& prg_;
};
