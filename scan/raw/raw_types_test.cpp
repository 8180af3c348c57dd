// The raw type table, the built-in types, signature compilation and
// matching, and the format checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scan/raw/raw_builtin.h"
#include "scan/raw/raw_format_checks.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"

namespace zova {
namespace {

struct Fixture {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  RawScanModule* module = RawScanSetup(*state);
  RawSearch& search() { return RawSearchOf(*state); }
  RawTypeList& list() { return search().list; }
  RawFileType& type(int32_t n) { return state->rawTypes.types[size_t(n)]; }
  int32_t Match(std::vector<uint8_t> block) {
    block.resize(std::max<size_t>(block.size(), 512), 0);
    return RawMatchBlock(search(), block.data(), int64_t(block.size()));
  }
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
// A literal with its zero bytes (without the terminator).
template <size_t N>
std::vector<uint8_t> Lit(const char (&text)[N]) {
  return std::vector<uint8_t>(text, text + N - 1);
}

std::vector<uint8_t> At(std::vector<uint8_t> block, size_t offset, const std::string& text) {
  if (block.size() < offset + text.size()) block.resize(offset + text.size(), 0);
  std::memcpy(block.data() + offset, text.data(), text.size());
  return block;
}

TEST(RawTypes, SetUpNamesGroupsAndDisplayOrder) {
  Fixture f;
  ASSERT_NE(f.module, nullptr);
  EXPECT_EQ(f.state->rawTypes.typeCount, kRawFirstUserType);
  EXPECT_EQ(RawTypeFind(f.list(), "PNG"), 13);
  EXPECT_EQ(RawTypeFind(f.list(), "Archives"), 107);
  EXPECT_TRUE(f.type(107).isGroup);
  for (int32_t off : {15, 43, 66, 82}) EXPECT_TRUE(f.type(off).disabled) << off;
  EXPECT_FALSE(f.type(18).disabled);
  // Groups in the built-in order, "Removed" and "Spec." behind them.
  std::vector<int32_t> groups;
  for (uint16_t row : f.list().order)
    if (f.type(row).isGroup) groups.push_back(row);
  EXPECT_EQ(groups, (std::vector<int32_t>{107, 108, 109, 110, 111, 112, 113, 114, 116}));
  // A new name becomes a group at 117; "7z" sorts before "zip".
  bool found = true;
  EXPECT_EQ(RawTypeFindOrAdd(f.list(), "mydb", true, &found), 117);
  EXPECT_FALSE(found);
  EXPECT_TRUE(f.type(117).isGroup);
  auto index = [&](int32_t t) {
    return std::find(f.list().order.begin(), f.list().order.end(), uint16_t(t)) - f.list().order.begin();
  };
  EXPECT_LT(index(23), index(65));
}

TEST(RawTypes, ExcludedGroupsFoundListsAndSizeCodes) {
  Fixture f;
  const int32_t graphics = 109;
  EXPECT_FALSE(RawTypeExcludedState(f.state.get(), graphics));
  for (size_t i = 0; i < f.list().order.size(); ++i) {
    if (f.list().order[i] != graphics) continue;
    for (size_t j = i + 1; j < f.list().order.size() && !f.type(f.list().order[j]).isGroup; ++j)
      f.type(f.list().order[j]).disabled = true;
  }
  EXPECT_TRUE(RawTypeExcludedState(f.state.get(), graphics));
  f.type(13).disabled = false;
  EXPECT_FALSE(RawTypeExcludedState(f.state.get(), graphics));

  RawTypeTable& t = f.state->rawTypes;
  EXPECT_EQ(FoundFileLookup(t, 18, 100, 4096), 0);
  EXPECT_EQ(FoundFileLookup(t, 18, 200, 4096), 0);
  EXPECT_EQ(t.types[18].found.size(), 1u);
  FoundFileLookup(t, kRawJpg, 1, 4096);
  FoundFileLookup(t, kRawJpg, 2, 4096);
  EXPECT_EQ(t.types[kRawJpg].found.size(), 2u) << "markers keep each (position, code) pair";
  for (int64_t p = 0; p < 4097; ++p) FoundFileLookup(t, 13, 0, p * 512);
  EXPECT_EQ(t.types[13].found.capacity(), 8192u);

  struct Case {
    int64_t size;
    uint32_t code;
  };
  // Out of range is unknown (0), not the largest code.
  for (const Case& c : {Case{0x40000000, 0x40040000}, Case{0x3FFFFFFF, 0x3FFFFFFF}, Case{-1, 0},
                        Case{0x3FFFFFFF000LL + 1, 0}})
    EXPECT_EQ(RawSizeEncode(c.size), c.code) << c.size;
  EXPECT_EQ(RawSizeDecode(0x40000001), 4096);
  EXPECT_EQ(RawSizeDecode(0x80000010), 16);
}

TEST(RawCompile, KeysPiecesAndFirstMatchOrder) {
  Fixture f;
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int32_t type;
  };
  const std::vector<Case> cases = {
      {"%PDF- and a version", Bytes("%PDF-1.7"), 14},
      {"%PDF without the dash", Bytes("%PDFx1.7"), -1},
      {"GIF89a", Bytes("GIF89a"), 20},
      {"ID3 key alone", Bytes("ID3\x04"), 26},
      {"tar at 257", At({}, 257, std::string("ustar\0" "00", 8)), 40},
      {"odt after oth and odm, docx- and ott fail",
       At(Bytes("PK\x03\x04"), 30, "mimetypeapplication/vnd.oasis.opendocument.text"), 48},
      {"oth is not taken for odt", At(Bytes("PK\x03\x04"), 30, "mimetypeapplication/vnd.oasis.opendocument.text-web"),
       61},
      {"odm", At(Bytes("PK\x03\x04"), 30, "mimetypeapplication/vnd.oasis.opendocument.text-master"), 62},
      {"plain zip", At(Bytes("PK\x03\x04"), 30, "hello.txt"), 65},
      {"mov key with an ignored byte", Bytes(std::string("\0\0\0\x14" "ftypqt  ", 12)), 69},
      {"mkv matroska in a span", At(Bytes("\x1A\x45\xDF\xA3"), 40, "matroska"), 67},
      {"jar manifest within 30..128", At(At(Bytes("PK\x03\x04"), 30, "META-INF/"), 100, "META-INF/MANIFEST.MF"), 64},
      {"html without case", Bytes("<!doCtYpE hTmL>"), 22},
      {"random", Bytes("\x13\x37\x42\x99"), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Match(c.block), c.type) << c.what;
  // ID3 is a three-byte key with the type as its target; MZ a START head.
  const RawSigKeyTable& k = f.search().keys;
  bool id3 = false;
  for (int32_t i = k.count4; i < k.count4 + k.count3; ++i) id3 = id3 || (k.key[size_t(i)] == 0x334449 && k.target[size_t(i)] == 26);
  EXPECT_TRUE(id3);
}

TEST(RawCompile, SpansAndAndNotChains) {
  Fixture f;
  const int32_t t = RawTypeFindOrAdd(f.list(), "mine", true, nullptr);
  f.type(t).isGroup = false;
  auto sig = [&](const char* bytes, int32_t offMin, int32_t offMax, RawSigCond cond) {
    RawSignature s;
    s.type = uint16_t(t);
    s.bytes = Bytes(bytes);
    s.offMin = offMin;
    s.offMax = offMax;
    s.cond = cond;
    f.list().signatures.push_back(s);
  };
  sig("QQ", 10, 2154, RawSigCond::kOr);
  sig("BAD", 0, 400, RawSigCond::kAndNot);
  sig("GOOD", 0, 400, RawSigCond::kAnd);
  RawTypesReset(*f.state);
  auto block = [](std::initializer_list<std::pair<size_t, const char*>> parts) {
    std::vector<uint8_t> b(4096, '.');
    for (auto& [at, text] : parts) std::memcpy(b.data() + at, text, std::strlen(text));
    return b;
  };
  // A, B (AND NOT), C (AND) means A and not B and C.
  EXPECT_EQ(f.Match(block({{10, "QQ"}, {300, "GOOD"}})), t);
  EXPECT_EQ(f.Match(block({{2000, "QQ"}, {300, "GOOD"}})), t) << "anywhere up to 2154";
  EXPECT_EQ(f.Match(block({{10, "QQ"}, {200, "BAD"}, {300, "GOOD"}})), -1);
  EXPECT_EQ(f.Match(block({{10, "QQ"}, {200, "BAD"}})), -1);
  EXPECT_EQ(f.Match(block({{10, "QQ"}})), -1);
  EXPECT_EQ(f.Match(block({{9, "QQ"}, {300, "GOOD"}})), -1);
}

// Heads are tested on one byte first: the first exact byte, behind a wild
// first byte where the mask has one, at the head's fixed offset, and never
// past the bytes at hand.
TEST(RawCompile, HeadsAreFilteredOnTheirFirstExactByte) {
  Fixture f;
  auto add = [&](const char* name, const char* bytes, const std::vector<uint8_t>& mask, int32_t offset) {
    const int32_t t = RawTypeFindOrAdd(f.list(), name, true, nullptr);
    f.type(t).isGroup = false;
    RawSignature s;
    s.type = uint16_t(t);
    s.bytes = Bytes(bytes);
    s.mask = mask;
    s.offMin = s.offMax = offset;
    f.list().signatures.push_back(s);
    return t;
  };
  const int32_t wild = add("wild", "?XYZ", {0x00, 0xFF, 0xFF, 0xFF}, 20);
  const int32_t two = add("two", "Q!", {}, 0);
  const int32_t tail = add("tail", "TAIL", {}, 500);
  RawTypesReset(*f.state);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int64_t available;
    int32_t type;
  };
  const std::vector<Case> cases = {
      {"wild first byte", At({}, 20, "aXYZ"), 512, wild},
      {"another wild byte", At({}, 20, "\xFFXYZ"), 512, wild},
      {"first exact byte matches, the rest not", At({}, 20, "aXYQ"), 512, -1},
      {"first exact byte differs", At({}, 20, "aQYZ"), 512, -1},
      {"a two-byte head at offset 0", Bytes("Q!"), 512, two},
      {"its first byte alone", Bytes("Q?"), 512, -1},
      {"a head at 500", At({}, 500, "TAIL"), 512, tail},
      {"cut inside the head", At({}, 500, "TAIL"), 503, -1},
      {"cut before the head", At({}, 500, "TAIL"), 500, -1},
      {"the first two bytes of a key", Bytes("%Pxx"), 512, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = c.block;
    block.resize(512, 0);
    EXPECT_EQ(RawMatchBlock(f.search(), block.data(), c.available), c.type) << c.what;
  }
}

TEST(RawCompile, SharedSignaturesFollowTheirTypes) {
  Fixture f;
  f.type(18).disabled = true;
  RawTypesReset(*f.state);
  EXPECT_NE(f.Match(Lit("\xFF\xD8\xFF\xDB\x00\x43")), -1) << "jpeg-B keeps FF D8 FF compiled";
  for (int32_t n : {87, 88, 89, 90, 91, 92}) f.type(n).disabled = true;
  RawTypesReset(*f.state);
  EXPECT_TRUE(f.type(93).disabled);
  f.type(72).textFile = true;
  f.type(11).textFile = false;
  RawTypesReset(*f.state);
  EXPECT_TRUE(f.type(11).textFile) << "the table's options come back";
}

std::vector<uint8_t> Sized(std::vector<uint8_t> b, size_t n) {
  b.resize(n, 0);
  return b;
}

TEST(RawFormatChecks, TypesSizesAndRejections) {
  Fixture f;
  struct Case {
    const char* what;
    int32_t type;
    std::vector<uint8_t> data;
    int32_t result;
    uint32_t code;
  };
  std::vector<uint8_t> jfif = Sized(Lit("\xFF\xD8\xFF\xE0\x00\x10JFIF"), 64);
  jfif[10] = 0;
  std::vector<uint8_t> dqt = Sized(Bytes("\xFF\xD8\xFF\xDB"), 80);
  dqt[4] = 0;
  dqt[5] = 4;
  dqt[8] = 0xFF;
  dqt[9] = 0xC0;
  std::vector<uint8_t> tar = Sized({}, 512);
  std::memcpy(tar.data() + 124, "00000001750 ", 12);  // 1000 bytes, ended by a blank
  std::vector<uint8_t> tar8g = Sized({}, 512);
  std::memcpy(tar8g.data() + 124, "100000000000", 12);  // 8 GiB
  std::vector<uint8_t> sevenZip = Sized(Bytes("7z\xBC\xAF\x27\x1C"), 64);
  sevenZip[12] = 0xFF;
  sevenZip[13] = 0xFF;
  sevenZip[14] = 0xFF;
  sevenZip[15] = 0x7F;  // a next header 2 GiB on: past this device
  sevenZip[20] = 1;
  std::vector<uint8_t> riff = Sized(Lit("RIFF\xE8\x03\x00\x00WAVE"), 64);
  std::vector<uint8_t> id3 = Sized(Lit("ID3\x03\x00\x00\x00\x00\x00\x10TIT2"), 64);
  std::vector<uint8_t> id3bad = Sized(Lit("ID3\x03\x00\x00\x00\x00\x00\x10\x01"), 64);
  std::vector<uint8_t> pe = Sized(Bytes("MZ"), 512);
  pe[60] = 0x80;
  std::memcpy(pe.data() + 0x80, "PE\0\0", 4);
  pe[0x80 + 22] = 0x02;
  pe[0x80 + 23] = 0x20;
  f.type(15).disabled = false;
  const std::vector<Case> cases = {
      {"JFIF stays jpeg", 18, jfif, 18, 0},
      {"DQT first becomes jpeg-B", 18, dqt, 102, 0},
      {"tar size ended by a blank", 40, tar, 40, RawSizeEncode(1536)},
      {"tar of 8 GiB past the device end", 40, tar8g, 40, 0},
      {"7z beyond the device is unknown", 23, sevenZip, 23, 0},
      {"RIFF length", 19, riff, 19, 1000},
      {"ID3 with a T frame", 26, id3, 26, 0},
      {"ID3 with neither frame nor sync", 26, id3bad, -1, 0},
      {"PE with the DLL bit", 15, pe, 73, 0},
  };
  f.state->deviceBytes = 1LL << 30;
  for (const Case& c : cases) {
    const RawCheck r = RawFormatCheck(*f.state, c.type, c.data.data(), int64_t(c.data.size()), 0);
    EXPECT_EQ(r.type, c.result) << c.what;
    if (r.type >= 0) {
      EXPECT_EQ(r.sizeCode, c.code) << c.what;
    }
  }
  EXPECT_TRUE(RawFormatCheck(*f.state, 26, id3.data(), int64_t(id3.size()), 0).reliable);
  f.type(73).disabled = true;
  EXPECT_EQ(RawFormatCheck(*f.state, 15, pe.data(), int64_t(pe.size()), 0).type, -1) << "to a disabled type";
}

TEST(RawFormatChecks, Mp3FramesRejectIndex15AndSizeMpeg25) {
  Fixture f;
  auto frames = [](uint8_t b1, uint8_t b2, int32_t length, int count) {
    std::vector<uint8_t> d(size_t(length * count + 16), 0);
    for (int i = 0; i < count; ++i) {
      d[size_t(i * length)] = 0xFF;
      d[size_t(i * length + 1)] = b1;
      d[size_t(i * length + 2)] = b2;
    }
    return d;
  };
  // MPEG-1 128 kbit/s at 44.1 kHz: 417 bytes.
  const std::vector<uint8_t> mpeg1 = frames(0xFB, 0x90, 417, 4);
  EXPECT_EQ(RawFormatCheck(*f.state, 103, mpeg1.data(), int64_t(mpeg1.size()), 0).type, 103);
  const std::vector<uint8_t> bad = frames(0xFB, 0xF0, 417, 4);
  EXPECT_EQ(RawFormatCheck(*f.state, 103, bad.data(), int64_t(bad.size()), 0).type, -1) << "bit-rate index 15";
  // MPEG-2.5 (FF E3) 64 kbit/s at 11.025 kHz: 72 x 64000 / 11025 = 417 bytes.
  const std::vector<uint8_t> mpeg25 = frames(0xE3, 0x80, 417, 4);
  const RawCheck r = RawFormatCheck(*f.state, 103, mpeg25.data(), int64_t(mpeg25.size()), 0);
  EXPECT_EQ(r.type, 103);
  EXPECT_EQ(r.sizeCode % 417, 0u);
}

}  // namespace
}  // namespace zova
