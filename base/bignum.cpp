#include "base/bignum.h"

#include <algorithm>

namespace zova {
namespace {

// The largest modulus, so that a product of two reduced numbers fits a number.
constexpr int kBigModMaxWords = kBigNumWords / 2;
constexpr int kBytesPerWord = 4;

bool ValidCount(int32_t count) { return count >= 0 && count <= kBigNumWords; }

int Trim(const uint32_t* w, int n) {
  while (n > 0 && w[n - 1] == 0) --n;
  return n;
}

// Both counts without leading zero words.
int CompareWords(const uint32_t* a, int na, const uint32_t* b, int nb) {
  if (na != nb) return na < nb ? -1 : 1;
  for (int i = na - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// d += s; d has room for max(nd, ns) + 1 words. Gives the new count.
int AddWords(uint32_t* d, int nd, const uint32_t* s, int ns) {
  std::fill(d + std::min(nd, ns), d + ns, 0u);
  int n = std::max(nd, ns);
  uint64_t carry = 0;
  for (int i = 0; i < n && (i < ns || carry); ++i) {
    carry += uint64_t(d[i]) + (i < ns ? s[i] : 0);
    d[i] = uint32_t(carry);
    carry >>= 32;
  }
  if (carry) d[n++] = uint32_t(carry);
  return n;
}

// d -= s, d not smaller than s. Gives the new count without leading zeros.
int SubWords(uint32_t* d, int nd, const uint32_t* s, int ns) {
  uint64_t borrow = 0;
  for (int i = 0; i < nd && (i < ns || borrow); ++i) {
    const uint64_t v = uint64_t(d[i]) - (i < ns ? s[i] : 0) - borrow;
    d[i] = uint32_t(v);
    borrow = v >> 63;
  }
  return Trim(d, nd);
}

// d = a * w; d has room for na + 1 words and may be a.
int MulWordWords(const uint32_t* a, int na, uint32_t w, uint32_t* d) {
  uint64_t carry = 0;
  for (int i = 0; i < na; ++i) {
    carry += uint64_t(a[i]) * w;
    d[i] = uint32_t(carry);
    carry >>= 32;
  }
  int n = na;
  if (carry) d[n++] = uint32_t(carry);
  return Trim(d, n);
}

// The largest entry of 0..upper not greater than the window, else -1.
int LargestEntryNotAbove(const BigModTable& t, int upper, const uint32_t* window, int count) {
  int low = 0;
  int found = -1;
  while (low <= upper) {
    const int middle = low + (upper - low) / 2;
    const BigNum& e = t.entries[middle];
    if (CompareWords(e.words, e.count, window, count) <= 0) {
      found = middle;
      low = middle + 1;
    } else {
      upper = middle - 1;
    }
  }
  return found;
}

}  // namespace

int BigAdd(BigNum& dst, const BigNum& src) {
  if (!ValidCount(dst.count) || !ValidCount(src.count) || std::max(dst.count, src.count) >= kBigNumWords) return -1;
  dst.count = AddWords(dst.words, dst.count, src.words, src.count);
  return dst.count;
}

int BigSub(BigNum& dst, const BigNum& src) {
  if (!ValidCount(dst.count) || !ValidCount(src.count)) return -1;
  const int nd = Trim(dst.words, dst.count);
  const int ns = Trim(src.words, src.count);
  if (CompareWords(dst.words, nd, src.words, ns) < 0) return -1;
  dst.count = SubWords(dst.words, nd, src.words, ns);
  return dst.count;
}

int BigMulWord(const BigNum& a, uint32_t word, BigNum& dst) {
  if (!ValidCount(a.count) || a.count >= kBigNumWords) return -1;
  dst.count = MulWordWords(a.words, a.count, word, dst.words);
  return dst.count;
}

int BigMul(const BigNum& a, const BigNum& b, BigNum& dst) {
  if (!ValidCount(a.count) || !ValidCount(b.count) || a.count + b.count > kBigNumWords) return -1;
  // Every partial sum is below the full product, so no write passes word
  // a.count + b.count.
  BigNum t;
  uint32_t row[kBigNumWords];
  for (int i = 0; i < b.count; ++i) {
    if (b.words[i] == 0) continue;
    const int nr = MulWordWords(a.words, a.count, b.words[i], row);
    if (t.count < i) {
      std::fill(t.words + t.count, t.words + i, 0u);
      t.count = i;
    }
    t.count = i + AddWords(t.words + i, t.count - i, row, nr);
  }
  t.count = Trim(t.words, t.count);
  dst = t;
  return dst.count;
}

void BigModTableBuild(BigModTable& table) {
  table.count = 0;
  BigNum& modulus = table.entries[0];
  if (!ValidCount(modulus.count)) return;
  modulus.count = Trim(modulus.words, modulus.count);
  if (modulus.count == 0 || modulus.count > kBigModMaxWords) return;
  for (int k = 1; k < kBigModTableEntries; ++k) BigMulWord(table.entries[k - 1], 2, table.entries[k]);
  table.count = kBigModTableEntries;
}

// Subtracts the largest multiple modulus * 2^k that fits from a window of the
// top words, and widens the window one word downward when none fits. The
// window is always below twice the largest entry, so each entry is taken at
// most once per window position.
int BigModReduce(BigNum& x, const BigModTable& table) {
  if (table.count != kBigModTableEntries || !ValidCount(x.count)) return -1;
  const int m = table.entries[0].count;
  int n = Trim(x.words, x.count);
  int w = n - m;
  int upper = kBigModTableEntries - 1;
  while (w >= 0) {
    uint32_t* window = x.words + w;
    const int count = Trim(window, n - w);
    const int c = LargestEntryNotAbove(table, upper, window, count);
    if (c < 0) {
      --w;
      upper = kBigModTableEntries - 1;
      continue;
    }
    const BigNum& e = table.entries[c];
    n = w + SubWords(window, count, e.words, e.count);
    upper = c - 1;
  }
  x.count = Trim(x.words, n);
  return x.count;
}

int BigFromBytesLe(const uint8_t* bytes, int length, BigNum& n) {
  if (length < 0 || length > kBigNumWords * kBytesPerWord) return -1;
  const int words = (length + kBytesPerWord - 1) / kBytesPerWord;
  std::fill(n.words, n.words + words, 0u);
  for (int i = 0; i < length; ++i) n.words[i / kBytesPerWord] |= uint32_t(bytes[i]) << (8 * (i % kBytesPerWord));
  n.count = Trim(n.words, words);
  return n.count;
}

int BigByteLength(const BigNum& n) {
  if (!ValidCount(n.count)) return 0;
  const int count = Trim(n.words, n.count);
  if (count == 0) return 0;
  int bytes = (count - 1) * kBytesPerWord;
  for (uint32_t top = n.words[count - 1]; top; top >>= 8) ++bytes;
  return bytes;
}

void BigToBytesBe(const BigNum& n, uint8_t* out) {
  const int length = BigByteLength(n);
  for (int i = 0; i < length; ++i)
    out[length - 1 - i] = uint8_t(n.words[i / kBytesPerWord] >> (8 * (i % kBytesPerWord)));
}

}  // namespace zova
