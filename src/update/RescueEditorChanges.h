#pragma once
// The values the user changed in the CV editor before a rescue started from it: taken before the rescue
// replaces the CV image, written with the rescue's CV block when that block is of the decoder the editor
// read (Decoder::same_decoder), and otherwise named in the rescue's last words as not written.
#include "link/BlockArray.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class Program;

class RescueEditorChanges {
public:
    explicit RescueEditorChanges(Program& prg) : prg_(prg) {}

    // Taken from the open editor; none when it holds no read data or no change.
    void note();
    // Into the CV block the rescue writes, when it is the decoder the editor read.
    void apply(BlockArray& cv);
    // The block that carries them reached the decoder: nothing is left to say.
    void written();
    // The rescue's last words when they did not reach the decoder; then they are forgotten.
    void say_lost();

private:
    struct Changes {
        BlockArray read{};                         // the editor's block: its CV261..CV268 name the decoder
        std::vector<std::pair<int, int>> values;  // (CV number, value)
        bool applied = false;                      // they stand in the CV block the rescue writes
        QString followUp;                          // the sentence after the words that they were not written
    };
    std::optional<Changes> changes_;
    Program& prg_;
};
