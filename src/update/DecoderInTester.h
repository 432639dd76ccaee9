#pragma once
// Which decoder is in the tester, as far as the program can know it: only what the last read of its CV
// block found since the decoder last entered its bootloader (a decoder restarts into its application and
// may have been changed meanwhile), the track power was last switched and the port last failed. Every block
// write and erase for a decoder asks here first.
#include "link/BlockArray.h"

#include <optional>
#include <vector>

class DecoderInTester {
public:
    // The link's count of track power switches and port failures at a read: once either changed, the read
    // no longer tells whose decoder is in the tester.
    struct Link {
        long trackSwitches = 0;
        long portFailures = 0;
        bool operator==(const Link&) const = default;
    };

    // A read of a CV block place (block number): the block, or none when the bootloader answered but its
    // flash has no such block.
    void learn(int place, const std::optional<BlockArray>& cv, Link link);
    void forget();
    bool knows(int place, Link link) const;
    // Whether a write of data of the decoder that CV261..CV268 of meant name may go into the decoder read:
    // the same decoder, or an emptied CV block that this program's own failed write emptied of that decoder
    // or whose decoder the user named.
    bool allows(const BlockArray& meant) const;

    // A write of this decoder's CV block erased it and none succeeded since.
    void emptied_by_write(const BlockArray& cv);
    void written_whole(const BlockArray& cv);
    void name_by_user(const std::optional<BlockArray>& cv) { named_ = cv; }

    // The CV block a window read from the decoder: the decoder every other block the window writes is for.
    void window_read(const BlockArray& cv) { window_ = cv; }
    const std::optional<BlockArray>& window_decoder() const { return window_; }

private:
    int place_ = 0;  // 0: nothing known
    std::optional<BlockArray> found_;
    Link link_;
    std::vector<BlockArray> emptiedOwn_;
    std::optional<BlockArray> named_;
    std::optional<BlockArray> window_;
};
