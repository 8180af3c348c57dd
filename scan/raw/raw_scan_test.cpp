// The raw scanner on small images made here: where files end when the bytes
// after them are not zeros, across sector borders, in text and at jumps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_scan_module.h"

namespace zova {
namespace {

constexpr size_t kSector = 512;

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(g() | 1);  // never zero: no zero run ends a file here
  return v;
}

void Put(std::vector<uint8_t>& image, size_t at, const std::vector<uint8_t>& bytes) {
  std::memcpy(image.data() + at, bytes.data(), bytes.size());
}

void Le16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Le32(std::vector<uint8_t>& v, uint32_t x) {
  Le16(v, uint16_t(x));
  Le16(v, uint16_t(x >> 16));
}

// A stored zip of one member whose length puts the end record where asked.
std::vector<uint8_t> Zip(size_t memberBytes) {
  std::vector<uint8_t> z = {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le32(z, uint32_t(memberBytes));
  Le32(z, uint32_t(memberBytes));
  Le16(z, 1);
  Le16(z, 0);
  z.push_back('a');
  for (size_t i = 0; i < memberBytes; ++i) z.push_back(uint8_t('A' + i % 26));
  const uint32_t dir = uint32_t(z.size());
  std::vector<uint8_t> c = {'P', 'K', 1, 2, 20, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le32(c, uint32_t(memberBytes));
  Le32(c, uint32_t(memberBytes));
  Le16(c, 1);
  for (int i = 0; i < 8; ++i) Le16(c, 0);
  c.push_back('a');
  z.insert(z.end(), c.begin(), c.end());
  std::vector<uint8_t> e = {'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0};
  Le32(e, uint32_t(c.size()));
  Le32(e, dir);
  Le16(e, 0);
  z.insert(z.end(), e.begin(), e.end());
  return z;
}

// A baseline JPEG: SOI, an APP0 segment, a scan whose entropy-coded data
// hold stuffed FF 00 and a restart marker, EOI.
std::vector<uint8_t> Jpeg(size_t scanBytes) {
  std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  const std::vector<uint8_t> sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0};
  j.insert(j.end(), sos.begin(), sos.end());
  for (size_t i = 0; i < scanBytes; ++i) {
    j.push_back(uint8_t(0x11 + i % 200));
    if (i % 97 == 0) {
      j.push_back(0xFF);
      j.push_back(i % 2 ? 0x00 : 0xD3);
    }
  }
  j.push_back(0xFF);
  j.push_back(0xD9);
  return j;
}

struct Scanned {
  std::unique_ptr<DeviceScanState> s{DeviceScanStateCreate(nullptr)};
  RawScanModule* module = RawScanSetup(*s);
  std::vector<uint8_t> buffer;

  // Hands the image over in blocks of the given sectors (0: one block),
  // each with the rest of the image behind it or only the overlap's sectors
  // as the scan loop reads them; a jump leaves a gap before the block that
  // starts there.
  void Run(const std::vector<uint8_t>& image, size_t blockSectors = 0, size_t jumpAt = SIZE_MAX,
           size_t overlapSectors = SIZE_MAX) {
    s->sectorBytes = kSector;
    s->deviceBytes = int64_t(image.size());
    s->run.rangeEndByte = s->deviceBytes;
    s->run.rangeEndSector = s->deviceBytes / int64_t(kSector);
    s->modules.selectedModules = 1;
    module->active = true;
    buffer.assign(image.size() + kSector, 0);
    s->run.scanBuffer = buffer.data();
    const size_t step = blockSectors ? blockSectors * kSector : image.size();
    for (size_t from = 0; from < image.size(); from += step) {
      const size_t n = std::min(step, image.size() - from);
      const size_t rest = image.size() - from;
      const size_t filled = overlapSectors == SIZE_MAX ? rest : std::min(rest, n + overlapSectors * kSector);
      std::memcpy(buffer.data(), image.data() + from, filled);
      s->run.bufferFilled = uint32_t(filled);
      const int64_t run = from >= jumpAt ? int64_t(jumpAt / kSector) : 0;
      module->ProcessBlock(ScanBufferBlock(*s, uint32_t(n), 0, int64_t(from / kSector), run));
    }
    module->Flush();
    s->run.scanBuffer = nullptr;
    s->modules.moduleStates[0] |= kModuleFinished;
  }
  // The listed file of the type at the start: size and status, or -1.
  std::pair<int64_t, int32_t> At(int32_t type, int64_t start) {
    for (const RawListedFile& f : RawListFiles(*s, type))
      if (f.start == start) return {f.end.size, f.end.status};
    return {-1, 0};
  }
};

TEST(RawScanner, EndsInsideTheLastSectorWhateverFollows) {
  struct Case {
    const char* what;
    int32_t type;
    std::vector<uint8_t> file;
    size_t at;
  };
  const std::vector<Case> cases = {
      {"zip whose end record begins 2 bytes before a sector border", 65, {}, 4 * kSector},
      {"JPEG with stuffing and restarts, FF D9 in the bytes after it", 18, Jpeg(3000), 16 * kSector},
      {"JPEG ending one byte into a sector", 18, {}, 32 * kSector},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    std::vector<uint8_t> file = cases[c].file;
    if (c == 0) {
      // The member's length puts "PK\5\6" at 510 of a sector.
      size_t member = 1000;
      while ((Zip(member).size() - 22) % kSector != kSector - 2) ++member;
      file = Zip(member);
    }
    if (c == 2) {
      size_t n = 1000;
      while (Jpeg(n).size() % kSector != 1) ++n;
      file = Jpeg(n);
    }
    std::vector<uint8_t> image = Random(64 * kSector, uint32_t(c));
    Put(image, cases[c].at, file);
    // FF D9 and a zip end record in the bytes after the file.
    const size_t after = cases[c].at + file.size();
    image[after + 3] = 0xFF;
    image[after + 4] = 0xD9;
    for (size_t blocks : {size_t(0), size_t(1), size_t(3)}) {
      Scanned sc;
      sc.Run(image, blocks);
      const auto [size, status] = sc.At(cases[c].type, int64_t(cases[c].at));
      EXPECT_EQ(size, int64_t(file.size())) << cases[c].what << ", blocks of " << blocks;
      EXPECT_GT(status, 0) << cases[c].what;
    }
  }
}

// The end records are searched some sectors ahead of the sector examined:
// records close together, far apart and in every block of a buffer that
// each block fills anew all end their archives.
TEST(RawScanner, EveryZipEndsAtItsRecordWhateverTheBlocks) {
  const std::vector<std::pair<size_t, size_t>> zips = {{2, 100}, {4, 300}, {30, 2000}, {60, 50}, {61, 700}, {90, 10}};
  std::vector<uint8_t> image = Random(96 * kSector, 99);
  for (const auto& [sector, member] : zips) Put(image, sector * kSector, Zip(member));
  struct Blocks {
    size_t sectors, overlap;
  };
  for (const Blocks& b : {Blocks{0, SIZE_MAX}, Blocks{1, SIZE_MAX}, Blocks{3, SIZE_MAX}, Blocks{8, 8}, Blocks{5, 2}}) {
    Scanned sc;
    sc.Run(image, b.sectors, SIZE_MAX, b.overlap);
    for (const auto& [sector, member] : zips) {
      const auto [size, status] = sc.At(65, int64_t(sector * kSector));
      EXPECT_EQ(size, int64_t(Zip(member).size()))
          << "zip at sector " << sector << ", blocks of " << b.sectors << "+" << b.overlap;
      EXPECT_GT(status, 0);
    }
  }
}

TEST(RawScanner, TextEndsAtItsZeroByteOrWhereBinaryBegins) {
  std::vector<uint8_t> image(64 * kSector, 0);
  const std::string xml = "<?xml version=\"1.0\"?>\n<a>" + std::string(700, 'x') + "</a>\n";
  Put(image, 4 * kSector, std::vector<uint8_t>(xml.begin(), xml.end()));
  // UTF-16 text: its zero high bytes do not end it.
  std::vector<uint8_t> wide = {0xFF, 0xFE};
  for (char ch : std::string("<?xml version=\"1.0\"?><a>hello wide text</a>")) {
    wide.push_back(uint8_t(ch));
    wide.push_back(0);
  }
  Put(image, 16 * kSector, wide);
  // A text followed by a sector of binary data.
  const std::string html = "<html><body>" + std::string(1012, 'y');
  Put(image, 32 * kSector, std::vector<uint8_t>(html.begin(), html.end()));
  const std::vector<uint8_t> binary = Random(kSector, 9);
  Put(image, 32 * kSector + 1024, binary);
  Scanned sc;
  sc.Run(image);
  EXPECT_EQ(sc.At(11, 4 * kSector).first, int64_t(xml.size()));
  EXPECT_EQ(sc.At(11, 16 * kSector).first, int64_t(wide.size()));
  const RawFileType& html22 = sc.s->rawTypes.types[22];
  ASSERT_EQ(html22.found.size(), 1u);
  EXPECT_TRUE(html22.found[0].sizeCode & kRawSizeProvisional);
  EXPECT_EQ(RawSizeDecode(html22.found[0].sizeCode), 1024);
}

void Be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int shift = 24; shift >= 0; shift -= 8) v.push_back(uint8_t(x >> shift));
}

// A measured segment or chunk holds a thumbnail of the file's own kind,
// never a file of another kind: that is the next file behind a fragment
// whose chunk length runs on past it.
TEST(RawScanner, AStartInsideAMeasuredStructure) {
  // A JPEG whose APP1 segment holds a JPEG thumbnail: one file.
  {
    const std::vector<uint8_t> thumb = Jpeg(600);
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
    const size_t length = 2 + (kSector - 6) + thumb.size();
    jpeg.push_back(uint8_t(length >> 8));
    jpeg.push_back(uint8_t(length));
    const std::vector<uint8_t> pad = Random(kSector - 6, 4);
    jpeg.insert(jpeg.end(), pad.begin(), pad.end());
    jpeg.insert(jpeg.end(), thumb.begin(), thumb.end());  // at a sector start
    const std::vector<uint8_t> rest = Jpeg(4000);
    jpeg.insert(jpeg.end(), rest.begin() + 2, rest.end());
    std::vector<uint8_t> image = Random(64 * kSector, 5);
    Put(image, 8 * kSector, jpeg);
    Scanned sc;
    sc.Run(image);
    EXPECT_EQ(sc.At(18, 8 * kSector), std::make_pair(int64_t(jpeg.size()), int32_t(kRawJpg)));
    EXPECT_EQ(sc.At(18, 9 * kSector).first, -1);
  }
  // The first piece of a PNG whose IDAT runs on over a PDF, its second
  // piece behind the PDF.
  {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Be32(png, 13);
    for (char ch : std::string("IHDR")) png.push_back(uint8_t(ch));
    for (int i = 0; i < 13 + 4; ++i) png.push_back(uint8_t(i + 1));
    Be32(png, 6000);
    for (char ch : std::string("IDAT")) png.push_back(uint8_t(ch));
    const std::vector<uint8_t> data = Random(6004, 6);
    png.insert(png.end(), data.begin(), data.end());
    Be32(png, 0);
    for (int b : {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}) png.push_back(uint8_t(b));  // IEND, CRC
    const std::string pdf = "%PDF-1.4\n" + std::string(1500, 'p') + "\n%%EOF\n";
    std::vector<uint8_t> image = Random(64 * kSector, 7);
    Put(image, 8 * kSector, std::vector<uint8_t>(png.begin(), png.begin() + 2 * kSector));
    Put(image, 10 * kSector, std::vector<uint8_t>(pdf.begin(), pdf.end()));
    Put(image, 14 * kSector, std::vector<uint8_t>(png.begin() + 2 * kSector, png.end()));
    Scanned sc;
    sc.Run(image);
    EXPECT_EQ(sc.At(14, 10 * kSector), std::make_pair(int64_t(pdf.size()), int32_t(kRawPdf)));
    const auto [size, status] = sc.At(13, 8 * kSector);
    EXPECT_TRUE(status == -1 || status == -2) << "size " << size << " status " << status;
  }
}

// With no file open, a PDF's end at the end of a sector's data is noted for
// a PDF whose start may come later, whichever of the last four bytes its
// "F" is.
TEST(RawScanner, APdfEndWithNoFileOpenIsNoted) {
  for (const std::string tail : {"%%EOF", "%%EOF\n", "%%EOF\r\n", "%%EOF \r\n"}) {
    std::vector<uint8_t> image = Random(64 * kSector, 9);
    std::vector<uint8_t> sector(kSector, 0);
    const std::string text = std::string(300, 'q') + tail;
    std::memcpy(sector.data(), text.data(), text.size());
    Put(image, 20 * kSector, sector);
    Scanned sc;
    sc.Run(image);
    const std::vector<RawFoundFile>& found = sc.s->rawTypes.types[size_t(kRawPdf)].found;
    ASSERT_EQ(found.size(), 1u) << tail.size();
    EXPECT_EQ(found[0].position, int64_t(20 * kSector + text.size())) << tail.size();
  }
}

TEST(RawScanner, AJumpClosesWhatIsOpen) {
  std::vector<uint8_t> image = Random(64 * kSector, 3);
  const std::vector<uint8_t> jpeg = Jpeg(20000);
  Put(image, 0, jpeg);
  Scanned sc;
  sc.Run(image, 8, 16 * kSector);
  // Open across the jump: recorded with what was known, not with its end.
  ASSERT_EQ(sc.s->rawTypes.types[18].found.size(), 1u);
  EXPECT_NE(sc.At(18, 0).first, int64_t(jpeg.size()));
}

}  // namespace
}  // namespace zova
