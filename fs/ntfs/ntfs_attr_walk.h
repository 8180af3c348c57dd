#pragma once
// The walk over the attributes of a FILE record. The walk tolerates damage:
// an attribute whose length is plausible but whose header is not is
// reported (damaged, no attribute) with the cursor on it, so that the next
// step goes on past it; an implausible length ends the walk.
//
//   NtfsAttrWalk w{record};
//   for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w))
//     if (!a.empty()) ...
#include <cstddef>
#include <cstdint>
#include <span>

namespace zova {

struct NtfsAttrWalk {
  static constexpr size_t kNone = size_t(-1);

  std::span<uint8_t> record;  // the record, its size the bytes walked
  size_t at = kNone;          // the attribute examined; kNone once the walk ended
  bool atEnd = false;         // at the end marker
  bool damaged = false;
  bool notInUse = false;  // the recovering walk: free record, or a header resurrected
};

inline bool NtfsAttrWalkGoesOn(const NtfsAttrWalk& w) { return w.at != NtfsAttrWalk::kNone && !w.atEnd; }

// The attribute at the record's first-attribute offset, or empty.
std::span<uint8_t> NtfsFirstAttr(NtfsAttrWalk& w);
// The attribute after the one the cursor is on, or empty.
std::span<uint8_t> NtfsNextAttr(NtfsAttrWalk& w);
// As NtfsFirstAttr; when an end marker stands first, the bytes there are
// tried as the non-resident unnamed $DATA header that the marker overwrote
// (its VCN range must agree with its runs), and restored in the buffer.
std::span<uint8_t> NtfsFirstAttrRecovering(NtfsAttrWalk& w);

}  // namespace zova
