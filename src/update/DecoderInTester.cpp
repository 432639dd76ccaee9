/*
 * Holds the last read of one CV block place, with the link's track-switch and port-failure counts
 * at that read, and decides from it whether a write for a given decoder may go ahead. A read stays
 * known only while its place is non-zero and the link counts are unchanged. An emptied block is
 * accepted through two other sources: blocks this program's own write emptied and have not been
 * written whole since, and the decoder the user named.
 */
#include "update/DecoderInTester.h"

#include "update/Decoder.h"

#include <algorithm>

void DecoderInTester::learn(int place, const std::optional<BlockArray>& cv, Link link) {
    place_ = place;
    found_ = cv;
    link_ = link;
}

void DecoderInTester::forget() {
    place_ = 0;
    found_.reset();
}

bool DecoderInTester::knows(int place, Link link) const { return place_ != 0 && place_ == place && link_ == link; }

bool DecoderInTester::allows(const BlockArray& meant) const {
    if (place_ == 0 || !found_) return false;
    if (Decoder::same_decoder(*found_, meant)) return true;
    // An emptied block cannot say whose it is: only the program's own failure or the user can.
    if (!Decoder::is_emptied_cv_block(*found_)) return false;
    const auto isMeant = [&meant](const BlockArray& cv) { return Decoder::same_decoder(cv, meant); };
    return std::any_of(emptiedOwn_.begin(), emptiedOwn_.end(), isMeant) || (named_ && isMeant(*named_));
}

void DecoderInTester::emptied_by_write(const BlockArray& cv) {
    const auto same = [&cv](const BlockArray& e) { return Decoder::same_decoder(e, cv); };
    // Each decoder is listed once, so a second failed write for the same decoder adds no entry,
    // and written_whole removes it again.
    if (std::none_of(emptiedOwn_.begin(), emptiedOwn_.end(), same)) emptiedOwn_.push_back(cv);
}

void DecoderInTester::written_whole(const BlockArray& cv) {
    std::erase_if(emptiedOwn_, [&cv](const BlockArray& e) { return Decoder::same_decoder(e, cv); });
}
