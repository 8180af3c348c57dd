#pragma once
// Test support: the member images of a RAID or JBOD made from a source
// image, written the way controllers and Linux md lay them out (not through
// the code under test), with RAID-6's Q syndrome; and definition texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zova::test {

constexpr size_t kSectorBytes = 512;

enum class Layout {
  Raid0,
  Raid1,
  Raid4,
  Raid5,       // forward/backward, symmetric (data after P) or asymmetric (in member order)
  Raid6,       // P then Q, data in member order skipping both
  Raid6Md,     // md's left-symmetric RAID-6: P backward, Q after P, data after Q
  Jbod,
};

struct RaidSpec {
  Layout layout = Layout::Raid0;
  int members = 2;
  int stripe = 128;  // sectors
  int delay = 1;     // rows per parity position
  bool forward = false;
  bool symmetric = false;
  std::vector<size_t> jbodSectors;  // JBOD: the members' sizes
};

// GF(2^8) with 11Dh, as md computes Q.
inline uint8_t TestGfMul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  while (b) {
    if (b & 1) p ^= a;
    const bool carry = a & 0x80;
    a = uint8_t(a << 1);
    if (carry) a ^= 0x1D;
    b >>= 1;
  }
  return p;
}

// The role of each member in row r: -1 P, -3 Q, else the data index in the row.
inline std::vector<int> RowRoles(const RaidSpec& s, int64_t r) {
  const int n = s.members;
  std::vector<int> role(size_t(n), 0);
  const int pd = int((r / s.delay) % n);
  switch (s.layout) {
    case Layout::Raid4:
      for (int m = 0; m < n - 1; ++m) role[size_t(m)] = m;
      role[size_t(n - 1)] = -1;
      break;
    case Layout::Raid5: {
      const int p = s.forward ? pd : n - 1 - pd;
      role[size_t(p)] = -1;
      for (int i = 0, m = s.symmetric ? (p + 1) % n : 0; i < n - 1; m = (m + 1) % n) {
        if (m == p) continue;
        role[size_t(m)] = i++;
      }
      break;
    }
    case Layout::Raid6: {
      const int p = pd, q = (pd + 1) % n;
      role[size_t(p)] = -1;
      role[size_t(q)] = -3;
      for (int i = 0, m = 0; m < n; ++m)
        if (m != p && m != q) role[size_t(m)] = i++;
      break;
    }
    case Layout::Raid6Md: {
      const int p = n - 1 - int(r % n), q = (p + 1) % n;
      role[size_t(p)] = -1;
      role[size_t(q)] = -3;
      for (int i = 0; i < n - 2; ++i) role[size_t((p + 2 + i) % n)] = i;
      break;
    }
    default:
      for (int m = 0; m < n; ++m) role[size_t(m)] = m;
      break;
  }
  return role;
}

inline int DataPerRow(const RaidSpec& s) {
  switch (s.layout) {
    case Layout::Raid0: return s.members;
    case Layout::Raid1: return 1;
    case Layout::Raid4:
    case Layout::Raid5: return s.members - 1;
    default: return s.members - 2;
  }
}

// The members; the source must fill whole rows.
inline std::vector<std::vector<uint8_t>> MakeMembers(const std::vector<uint8_t>& source, const RaidSpec& s) {
  const int n = s.members;
  auto members = std::vector<std::vector<uint8_t>>(size_t(n));
  if (s.layout == Layout::Jbod) {
    size_t at = 0;
    for (int m = 0; m < n; ++m) {
      const size_t bytes = s.jbodSectors[size_t(m)] * kSectorBytes;
      members[size_t(m)].assign(source.begin() + long(at), source.begin() + long(at + bytes));
      at += bytes;
    }
    return members;
  }
  if (s.layout == Layout::Raid1) {
    for (auto& m : members) m = source;
    return members;
  }
  const size_t unit = size_t(s.stripe) * kSectorBytes;
  const int data = DataPerRow(s);
  const size_t rows = source.size() / (unit * size_t(data));
  for (auto& m : members) m.assign(rows * unit, 0);
  for (size_t r = 0; r < rows; ++r) {
    const std::vector<int> role = RowRoles(s, int64_t(r));
    const size_t at = r * unit;
    int p = -1, q = -1;
    for (int m = 0; m < n; ++m) {
      if (role[size_t(m)] == -1) p = m;
      if (role[size_t(m)] == -3) q = m;
      if (role[size_t(m)] < 0) continue;
      const size_t from = (r * size_t(data) + size_t(role[size_t(m)])) * unit;
      std::memcpy(members[size_t(m)].data() + at, source.data() + from, unit);
    }
    for (int m = 0; m < n; ++m) {
      if (role[size_t(m)] < 0) continue;
      const uint8_t* d = members[size_t(m)].data() + at;
      uint8_t coefficient = 1;
      for (int k = 0; k < role[size_t(m)]; ++k) coefficient = TestGfMul(coefficient, 2);
      for (size_t i = 0; i < unit; ++i) {
        if (p >= 0) members[size_t(p)][at + i] ^= d[i];
        if (q >= 0) members[size_t(q)][at + i] ^= TestGfMul(coefficient, d[i]);
      }
    }
  }
  return members;
}

// The "raidrotation=" value of a layout over one period (rows x members
// numbers), for layouts given as a custom rotation.
inline std::string RotationText(const RaidSpec& s) {
  const int64_t period = s.layout == Layout::Raid6Md ? s.members : int64_t(s.members) * s.delay;
  std::string text = "raidrotation=\\\r\n";
  const int data = DataPerRow(s);
  for (int64_t r = 0; r < period; ++r) {
    const std::vector<int> role = RowRoles(s, r);
    for (int m = 0; m < s.members; ++m) {
      const int v = role[size_t(m)] < 0 ? role[size_t(m)] : int(r) * data + role[size_t(m)];
      text += std::to_string(v);
      if (r + 1 < period || m + 1 < s.members) text += ",";
    }
    text += r + 1 < period ? "\\\r\n" : "\r\n";
  }
  return text;
}

}  // namespace zova::test
