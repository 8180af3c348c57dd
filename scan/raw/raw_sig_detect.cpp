#include "scan/raw/raw_sig_detect.h"

#include <algorithm>

#include "scan/raw/raw_sig_file.h"

namespace zova {
namespace {

constexpr int32_t kValues = 256;
constexpr int32_t kRowsMax = kRawEditRowsMax;
constexpr int32_t kPerRun = 4;
constexpr int32_t kLeadBack = 32;
constexpr int32_t kSpanMax = 512;
constexpr int32_t kGapMax = 8;
constexpr int32_t kStrongForGap = 32;
constexpr int32_t kStrongAll = 16;
constexpr int32_t kLeadingMax = 3;

bool Weak(uint8_t b) { return b == 0 || b == ' '; }

struct Candidate {
  int32_t position;
  int32_t value;
  int32_t count;
  bool taken = false;
};

struct Segment {
  int32_t start = 0;
  std::vector<uint8_t> bytes, mask;
  int32_t strong = 0;
  int32_t End() const { return start + int32_t(bytes.size()); }  // exclusive
};

class Detector {
 public:
  Detector(const std::vector<RawSample>& samples, const RawDetectHooks& hooks)
      : s_(samples), hooks_(hooks), hist_(size_t(kRawSampleBytes) * kValues, 0), flags_(samples.size()) {}

  RawDetectResult Run() {
    RawDetectResult out;
    const int32_t n = int32_t(s_.size());
    int32_t u = n;
    for (Flags& f : flags_) f.group = f.selected = true;
    Count();
    const int32_t h = MaxCount();
    if (h <= 1 || u / h + rows_ > kRowsMax) return Finish(out);
    if (((h < 3 && u >= 3) || (h < 8 && 3 * h < u)) && !(hooks_.goOnWithFew && hooks_.goOnWithFew(h, u)))
      return Finish(out);
    std::vector<Candidate> candidates = Candidates(h);
    int32_t produced = 0;
    bool producedAtLevel = false;
    for (size_t c = 0; c < candidates.size(); ++c) {
      Candidate& k = candidates[c];
      if (k.taken) continue;
      if (hooks_.aborted && hooks_.aborted()) break;
      int32_t selected = 0;
      for (size_t i = 0; i < s_.size(); ++i) {
        flags_[i].selected = flags_[i].group && Holds(i, k.position, k.value);
        selected += flags_[i].selected;
      }
      Count();
      k.taken = true;
      if (Significant(selected, h)) {
        for (size_t d = c + 1; d < candidates.size(); ++d)
          if (!candidates[d].taken && Hist(candidates[d].position, candidates[d].value) == selected)
            candidates[d].taken = true;
        for (Flags& f : flags_)
          if (f.counted && !f.explained) {
            f.explained = true;
            --u;
          }
        FromGroup(k.position, selected);
        ++produced;
        producedAtLevel = true;
        if (rows_ >= kRowsMax || produced >= kPerRun) break;
      }
      size_t next = c + 1;
      while (next < candidates.size() && candidates[next].taken) ++next;
      if (next >= candidates.size()) break;
      if (candidates[next].count < k.count) {
        if (u < 3 || 20 * u < n) break;
        if (producedAtLevel)
          for (Flags& f : flags_)
            if (f.group && f.explained) f.group = f.selected = false;
        producedAtLevel = false;
      }
    }
    return Finish(out);
  }

 private:
  struct Flags {
    bool group = false, explained = false, selected = false, counted = false;
  };

  uint16_t& Hist(int32_t position, int32_t value) { return hist_[size_t(position) * kValues + size_t(value)]; }
  bool Holds(size_t i, int32_t position, int32_t value) const {
    return position < int32_t(s_[i].bytes.size()) && s_[i].bytes[size_t(position)] == value;
  }

  // The histogram follows the selection: only the samples whose counted
  // mark changes are added or taken away, so that it is never cleared whole.
  void Count() {
    for (size_t i = 0; i < s_.size(); ++i) {
      if (flags_[i].selected == flags_[i].counted) continue;
      const int delta = flags_[i].selected ? 1 : -1;
      const std::vector<uint8_t>& b = s_[i].bytes;
      for (size_t p = 0; p < b.size(); ++p) Hist(int32_t(p), b[p]) = uint16_t(Hist(int32_t(p), b[p]) + delta);
      flags_[i].counted = flags_[i].selected;
    }
  }

  int32_t MaxCount() const { return hist_.empty() ? 0 : *std::max_element(hist_.begin(), hist_.end()); }

  std::vector<Candidate> Candidates(int32_t h) {
    std::vector<Candidate> out;
    for (int32_t p = 0; p < kRawSampleBytes; ++p)
      for (int32_t v = 1; v < kValues; ++v) {
        const int32_t c = Hist(p, v);
        if (v != ' ' && c >= 2 && c <= h) out.push_back({p, v, c});
      }
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.count > b.count; });
    return out;
  }

  // The first byte value all s counted samples hold at the position; -1.
  int32_t Shared(int32_t position, int32_t s) {
    for (int32_t v = 0; v < kValues; ++v)
      if (Hist(position, v) == s) return v;
    return -1;
  }

  bool Significant(int32_t s, int32_t h) {
    if (!(s >= 3 || (s >= 2 && h < 3))) return false;
    int32_t strong = 0;
    bool first3 = true, first2Strong = true;
    for (int32_t p = 0; p < kRawSampleBytes; ++p) {
      const int32_t v = Shared(p, s);
      if (p < 3 && v < 0) first3 = false;
      if (p < 2 && (v < 0 || Weak(uint8_t(v)))) first2Strong = false;
      if (v >= 0 && !Weak(uint8_t(v))) ++strong;
    }
    return first3 || first2Strong || strong >= 4;
  }

  void Close(Segment& g, int32_t totalStrong, int32_t& rowInRun) {
    if (g.bytes.empty() || rows_ >= kRowsMax) return;
    if (g.strong == 0 && totalStrong > 0) return;
    if (totalStrong >= kStrongAll && g.strong < totalStrong) return;
    int32_t last = int32_t(g.bytes.size()) - 1;
    while (last >= 0 && (g.mask[size_t(last)] == 0 || Weak(g.bytes[size_t(last)]))) --last;
    if (g.strong >= 4) {
      g.bytes.resize(size_t(last + 1));
      g.mask.resize(size_t(last + 1));
    } else if (g.strong >= 1 && totalStrong >= 2) {
      size_t keep = std::min(g.bytes.size(), size_t(last + 1 + kLeadingMax));
      while (keep > 0 && g.mask[keep - 1] == 0) --keep;
      g.bytes.resize(keep);
      g.mask.resize(keep);
    }
    if (g.bytes.empty()) return;
    const bool masked = std::any_of(g.mask.begin(), g.mask.end(), [](uint8_t m) { return m != 0xFF; });
    RawSignature sig;
    sig.bytes = g.bytes;
    if (masked) sig.mask = g.mask;
    RawEditRow row;
    row.cond = rowInRun++ == 0 ? RawSigCond::kOr : RawSigCond::kAnd;
    row.text = SigToText(sig);
    row.offMin = row.offMax = g.start;
    out_.push_back(row);
    ++rows_;
  }

  // SignatureFromGroup: the bytes the group shares around the anchor.
  void FromGroup(int32_t anchor, int32_t s) {
    int32_t start = 0;
    for (int32_t p = std::max(0, anchor - kLeadBack); p < anchor; ++p) {
      const int32_t v = Shared(p, s);
      if (v >= 0 && !Weak(uint8_t(v))) {
        start = p;
        break;
      }
    }
    Segment g;
    bool open = false;
    int32_t totalStrong = 0;
    int32_t rowInRun = 0;
    for (int32_t j = start; j < kRawSampleBytes; ++j) {
      const int32_t v = Shared(j, s);
      if (v < 0) {
        if (open && totalStrong >= kStrongForGap && j - g.End() >= kGapMax) break;
        continue;
      }
      const bool strong = !Weak(uint8_t(v));
      if (open && g.strong == 0) {
        if (j > g.End()) {
          open = false;
        } else {
          while (!g.bytes.empty() && (j - g.start > kLeadingMax || g.mask[0] == 0)) {
            g.bytes.erase(g.bytes.begin());
            g.mask.erase(g.mask.begin());
            ++g.start;
          }
          if (g.bytes.empty()) open = false;
        }
      }
      if (open && j - g.End() > kGapMax) {
        Close(g, totalStrong, rowInRun);
        open = false;
      }
      if (open) {
        while (g.End() < j) {
          g.bytes.push_back(0);
          g.mask.push_back(0);
        }
      } else {
        g = Segment();
        g.start = j;
        open = true;
      }
      g.bytes.push_back(uint8_t(v));
      g.mask.push_back(0xFF);
      if (strong) {
        ++g.strong;
        ++totalStrong;
      }
      if (g.End() - g.start >= kSpanMax) break;
    }
    if (open) Close(g, totalStrong, rowInRun);
  }

  RawDetectResult& Finish(RawDetectResult& out) {
    out.rows = out_;
    for (size_t i = 0; i < s_.size(); ++i) {
      if (flags_[i].explained)
        ++out.explained;
      else
        out.unexplained.push_back(i);
    }
    return out;
  }

  const std::vector<RawSample>& s_;
  const RawDetectHooks& hooks_;
  std::vector<uint16_t> hist_;
  std::vector<Flags> flags_;
  std::vector<RawEditRow> out_;
  int32_t rows_ = 0;
};

}  // namespace

bool RawSampleSet::Add(const uint8_t* data, size_t length, const std::u16string& path) {
  if (Full() || !data || length < size_t(kRawSampleMinBytes)) return false;
  length = std::min(length, size_t(kRawSampleBytes));
  for (const RawSample& s : samples_)
    if (s.bytes.size() == length && std::equal(s.bytes.begin(), s.bytes.end(), data)) return false;
  samples_.push_back({std::vector<uint8_t>(data, data + length), path});
  return true;
}

RawDetectResult RawDetectSignatures(const RawSampleSet& set, const RawDetectHooks& hooks) {
  if (set.samples().size() < 2) return {};
  return Detector(set.samples(), hooks).Run();
}

}  // namespace zova
