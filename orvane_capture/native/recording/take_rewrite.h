#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace orvane {

// How a take's MP4 file is laid out, read from its boxes.
enum class TakeLayout {
  kUnknown,            // not an MP4 file with an index
  kCutFragments,       // fragments that a crash or a full disk cut short
  kFinishedFragments,  // fragments with their closing boxes
  kPlain,              // one index for the whole file: a take already rewritten
};
TakeLayout ReadTakeLayout(const std::string& path);

// kLeft: the copy was given up on because the program is closing; the take stays in fragments.
enum class TakeRewrite { kRewritten, kNotFragmented, kNoRoom, kFailed, kLeft };

// A take is written as fragments so that a crash leaves it playable, but players read the length of
// such a file each their own way. Once the take has ended it is copied, packet for packet, into a
// plain MP4 whose index comes first, and the copy replaces it. The original stays when anything
// fails, and when the disk has no room for the copy. Of a file cut short only the whole packets
// are kept; a finished one must come over whole.
// The copy replaces the take by a rename whose folder is synced before this returns, so the take's
// journal entry may go afterwards.
// Once `give_up` is set, a copy under way stops at its next packet and is removed (kLeft).
TakeRewrite RewriteWithIndexFirst(const std::string& path, const std::atomic<bool>* give_up = nullptr);

// The disk may have room to rewrite the take: for a copy of it beside it, and what a take leaves free.
bool MayHaveRoomToRewrite(const std::string& path);

// Where a rewrite stands: a packet copied, then the copy in the take's place. An observer, set before
// any rewrite runs, lets a test end the program at such a point as a crash would.
enum class RewriteStep { kPacketCopied, kInPlace };
void ObserveRewrites(std::function<void(RewriteStep)> observer);

}  // namespace orvane
