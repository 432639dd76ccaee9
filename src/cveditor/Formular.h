#pragma once
// Module Formular: the CV editor's module-level data, the decoder's four data blocks as the editor
// holds them and the editor's flags that other windows read or set.
#include "link/LocoNet.h"

#include <QString>

class Program;

class Formular {
public:
    explicit Formular(Program& prg);

    // Block arrays: element n is block byte n-1; element 0 is never transferred.
    BlockArray CVImage{};      // CV block: element n is CV n
    BlockArray LokName{};      // loco-name block: elements 5..20 the name, a 0 ends it
    BlockArray CVImageHigh{};  // extended function-mapping block
    BlockArray PWMWerte{};     // light-effect curve block

    bool CVWinGeladen = false;      // false: the editor's one-time start runs at its next activation
    bool LoknameGeaendert = false;  // the loco name was edited since it was read
    bool FktMapGeaendert = false;   // the mapping window applied its changes: write-backs send block 3
    bool FktMapGeladen = false;     // the mapping window holds the mapping block
    bool SkipArtCheck = false;      // the update skips the article-number check
    QString CVFileName;             // the last CV file chosen; the file dialogs start with it

    // The light-effect curve editor
    int PWMIndex = 0;             // the curve shown, 0..7
    bool PWMWinGeladen = false;   // false: the editor's next activation draws the block just read
    QString PWMFileName;          // the last *.pwm file chosen; presets both file dialogs

private:
    [[maybe_unused]] Program& prg_;
};
