// Signature files, the signature text form and the found lists of the
// "[rawscan]" section.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "scan/raw/raw_scan_log.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_sig_file.h"

namespace zova {
namespace {

struct Fixture {
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  RawScanModule* module = RawScanSetup(*state);
  RawTypeList& list() { return RawSearchOf(*state).list; }
  RawFileType& type(int32_t n) { return state->rawTypes.types[size_t(n)]; }
  // Reads the lines as a signature file: each through the reader.
  void Read(const std::string& text) {
    std::string copy = text;
    TextReader reader{};
    ASSERT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 8192, int64_t(copy.size()), copy.data()));
    std::vector<char> line(8193, 0);
    while (TextReaderReadLine(&reader, line.data())) {
      bool eof = false;
      RawTypeListReadLine(&reader, line.data(), list(), eof);
      if (eof) break;
    }
    TextReaderClose(&reader);
    RawTypeListFinishLoad(list());
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(RawSigText, FormsAndTheRoomBoundary) {
  RawSignature s;
  ASSERT_TRUE(SigFromText(s, "MZ\\x90\\x00"));
  EXPECT_EQ(s.bytes, (std::vector<uint8_t>{'M', 'Z', 0x90, 0}));
  EXPECT_TRUE(s.mask.empty());
  EXPECT_EQ(SigToText(s), "MZ\\x90\\x00");
  ASSERT_TRUE(SigFromText(s, "\\x1F\\mF0"));
  EXPECT_EQ(s.mask, std::vector<uint8_t>{0xF0});
  EXPECT_EQ(SigToText(s), "\\x1F\\mF0");
  ASSERT_TRUE(SigFromText(s, "a b.?\\\\\\?"));
  EXPECT_EQ(SigToText(s), "a\\x20b\\x2E?\\x5C\\x3F");
  EXPECT_FALSE(SigFromText(s, ""));
  // The terminating zero counts in the room: "AB" in a room of 2 is "A".
  char out[8];
  std::memset(out, 'x', sizeof out);
  const uint8_t ab[] = {'A', 'B'};
  EXPECT_EQ(SigToText(ab, nullptr, 2, 2, out), 1);
  EXPECT_STREQ(out, "A");
  EXPECT_EQ(SigToText(ab, nullptr, 2, 3, out), 2);
  // A byte whose "\x" form does not fit ends the text.
  const uint8_t space[] = {'A', ' '};
  EXPECT_EQ(SigToText(space, nullptr, 2, 4, out), 1);
  // A masked 512-byte signature is written whole.
  RawSignature big;
  big.bytes.assign(512, 0x01);
  big.mask.assign(512, 0x0F);
  EXPECT_EQ(SigToText(big).size(), 512u * 8);
}

TEST(RawSigFile, TheExampleTypeAndARoundTrip) {
  Fixture f;
  f.Read(
      "ft_opmask=0x3ff\r\n"
      "ft_op[mydb]=0x209\r\n"
      "ft_ext[mydb]=mdb2\r\n"
      "ft_sign[mydb]=0,0,4,MYDB\r\n"
      "ft_signex[mydb]=8,20,2,2,\\xFF\\x00\r\n"
      "ft_sign[mydb.]=0,0,3,END\r\n");
  const int32_t t = RawTypeFind(f.list(), "mydb");
  ASSERT_GE(t, kRawFirstUserType);
  EXPECT_TRUE(f.type(t).notReliable && f.type(t).noFsCalc && f.type(t).noEndSize);
  EXPECT_FALSE(f.type(t).isGroup);
  const int32_t marker = RawTypeFind(f.list(), "mydb.");
  EXPECT_TRUE(f.type(marker).endMarkerType);
  EXPECT_EQ(f.type(t).endType, marker);
  const std::vector<std::string> lines = RawTypeListLines(f.list());
  EXPECT_EQ(lines.front(), "ft_opmask=0x3ff");
  EXPECT_TRUE(Has(lines, "ft_op[mydb]=0x209"));
  EXPECT_TRUE(Has(lines, "ft_ext[mydb]=mdb2"));
  EXPECT_TRUE(Has(lines, "ft_sign[mydb]=0,0,4,MYDB"));
  EXPECT_TRUE(Has(lines, "ft_signex[mydb]=8,20,2,2,\\xFF\\x00"));
  EXPECT_EQ(lines.back().back(), '"');
  // Written and read into a fresh list: the same lines.
  Fixture g;
  g.Read(Joined(lines));
  EXPECT_EQ(RawTypeListLines(g.list()), lines);
  // Reading the same file again adds nothing.
  const size_t signatures = g.list().signatures.size();
  g.Read(Joined(lines));
  EXPECT_EQ(g.list().signatures.size(), signatures);
}

TEST(RawSigFile, LinesThatAreRefusedOrIgnored) {
  Fixture f;
  const int32_t jpegSignatures = 0;
  f.Read(
      "ft_sign[bad]=-4,0,2,AB\r\n"
      "ft_sign[bad]=4000,4095,2,AB\r\n"
      "ft_sign[bad]=0,0,1,\r\n"
      "ft_szb[bad]=1000;10\r\n"
      "ft_ext[jpeg]=xyz\r\n"
      "ft_sort=\"4;Archives,newgroup,Removed,zip,\"\r\n");
  const int32_t bad = RawTypeFind(f.list(), "bad");
  ASSERT_GT(bad, 0);
  EXPECT_EQ(std::count_if(f.list().signatures.begin(), f.list().signatures.end(),
                          [bad](const RawSignature& s) { return s.type == bad; }),
            jpegSignatures)
      << "offsets before the file, past 4096 bytes and empty texts are refused";
  EXPECT_EQ(f.type(bad).minSize, 1000);
  EXPECT_EQ(f.type(bad).maxSize, 0);
  EXPECT_EQ(f.type(18).extList, "jpeg,jpg,jpe,jfif,jif,jfi");
  const int32_t group = RawTypeFind(f.list(), "newgroup");
  ASSERT_GT(group, 0);
  EXPECT_TRUE(f.type(group).isGroup);
  ASSERT_GE(f.list().order.size(), 2u);
  EXPECT_EQ(f.list().order[0], 107);
  EXPECT_EQ(f.list().order[1], group);
  EXPECT_EQ(f.list().mainCount, 2) << "read up to \"Removed\"";
  // A name longer than 63 characters matches no key; one that would break
  // the keys or lists it is written in makes no type.
  Fixture g;
  g.Read("ft_op[" + std::string(64, 'n') + "]=0x1\r\n"
         "ft_sort=\"2;bad]=0x2,Archives,\"\r\n");
  EXPECT_EQ(g.state->rawTypes.typeCount, kRawFirstUserType);
}

TEST(RawScanLog, TheTextFormOfTheExample) {
  const std::vector<RawFoundFile> records = {{0x20000, 0x40000010, 0}, {0x21000, 5000, 0}, {0x22000, 5000, 0},
                                             {0x23000, 5000, 0},       {0x23200, 0, 0},     {0x23400, 7, 0}};
  const std::vector<std::string> lines = RawFoundListText("jpeg", records);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ft[jpeg]=\"6;0x20000.0x40000010+4K5000:3+512.0.7\"");
}

// Loads a section from text through the module, as the log loader does.
void LoadSection(Fixture& f, const std::string& lines) {
  std::string body = "[rawscan]\r\n" + lines;
  TextReader reader{};
  ASSERT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 8192, int64_t(body.size()), body.data()));
  std::vector<char> line(8193, 0);
  ASSERT_TRUE(TextReaderReadLineEx(&reader, line.data(), true));
  f.state->logReader = &reader;
  EXPECT_TRUE(f.module->LoadSection(line.data(), 0));
  f.state->logReader = nullptr;
  TextReaderClose(&reader);
}

TEST(RawScanLog, AllThreeFoundListFormsAreRead) {
  Fixture f;
  f.state->deviceBytes = 1 << 20;
  const std::vector<RawFoundFile> example = {{0x20000, 0x40000010, 0}, {0x21000, 5000, 0}, {0x22000, 5000, 0},
                                             {0x23000, 5000, 0},       {0x23200, 0, 0},     {0x23400, 7, 0}};
  LoadSection(f,
              RawFoundListText("jpeg", example)[0] +
                  "\r\n"
                  "ft[png]=\"2;4096:300,8192:0\"\r\n"
                  "ft[gif]=\"3;0x200\\\r\n"
                  ",0x400.9,0x7fffffff00\"\r\n"
                  "ft[pdf]=\"2147483647;0x1000.4\"\r\n");
  EXPECT_EQ(f.type(18).found, example) << "the section's own text form";
  EXPECT_EQ(f.type(13).found, (std::vector<RawFoundFile>{{4096, 300, 0}, {8192, 0, 0}})) << "the codec's plain form";
  EXPECT_EQ(f.type(20).found, (std::vector<RawFoundFile>{{0x200, 0, 0}, {0x400, 9, 0}}))
      << "a continued line; a record past the device is dropped";
  EXPECT_EQ(f.type(14).found, (std::vector<RawFoundFile>{{0x1000, 4, 0}})) << "a count larger than the items";
  EXPECT_EQ(f.state->rawTypes.foundFiles, 11u);
  // Without a track line every type is enabled again.
  EXPECT_FALSE(f.type(15).disabled);
}

TEST(RawScanLog, TheTextFormReadsBackAcrossLineBreaks) {
  std::vector<RawFoundFile> records;
  for (int64_t i = 0; i < 3000; ++i) records.push_back({0x10000 + i * (i % 7 == 0 ? 4096 : 1536), uint32_t(i % 5), 0});
  for (size_t i = 1; i < records.size(); ++i)
    if (records[i].position <= records[i - 1].position) records[i].position = records[i - 1].position + 512;
  const std::vector<std::string> lines = RawFoundListText("png", records);
  ASSERT_GT(lines.size(), 10u);
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), '\\');
  Fixture f;
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  LoadSection(f, text);
  EXPECT_EQ(f.type(13).found, records);
}

}  // namespace
}  // namespace zova
