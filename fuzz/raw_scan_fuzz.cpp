// The raw signature search's outside input from random bytes; the first
// byte chooses the case:
// 0 a signature file: read, compiled, matched on the rest; written and read
//   again into a fresh list, which writes the same lines;
// 1 one format check on a buffer of exactly the rest's size: an accepted
//   size never reaches past the device's end;
// 2 a "[rawscan]" section read through a memory reader, then RawFileEnd on
//   every found entry;
// 3 the scanner over up to 64 KiB of data handed as one block and cut into
//   random blocks: both find the same;
// 4 the signature text of the rest at every room from 0 to its length;
// 5 signature auto-detection over samples cut from the rest: every row it
//   proposes reads back as a signature within the limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_format_checks.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_sig_detect.h"
#include "scan/raw/raw_sig_file.h"

namespace {

using zova::DeviceScanState;

constexpr uint32_t kLineLimit = 4096 + 256;

// A scan state without a device, so a case that needs a device size sets deviceBytes itself. The
// order of the members matters: module is set up from *s, which must be initialised first.
struct State {
  std::unique_ptr<DeviceScanState> s{zova::DeviceScanStateCreate(nullptr)};
  zova::RawScanModule* module = zova::RawScanSetup(*s);
  zova::RawTypeList& list() { return zova::RawSearchOf(*s).list; }
};

// Feeds the lines one by one into the list until the text ends or the line handler reports eof.
// The closing zero is in the buffer but not in the size given to the reader. RawTypeListFinishLoad
// comes once, after the last line.
void ReadLines(State& st, const std::string& body) {
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader{};
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  while (zova::TextReaderReadLine(&reader, line.data())) {
    bool eof = false;
    zova::RawTypeListReadLine(&reader, line.data(), st.list(), eof);
    if (eof) break;
  }
  zova::TextReaderClose(&reader);
  zova::RawTypeListFinishLoad(st.list());
}

void SignatureFile(const uint8_t* data, size_t size) {
  // The first 32 KiB are the signature text, cut at its first zero byte, and the rest is the block
  // to match. Of 40000 bytes, 7232 are matched; a shorter input than 32 KiB is matched against 512
  // zeros.
  const size_t split = std::min<size_t>(size, 1 << 15);
  State st;
  ReadLines(st, std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), split)));
  zova::RawTypesReset(*st.s);
  for (const zova::RawSignature& sig : st.list().signatures)
    if (!zova::RawSigBoundsValid(sig.offMin, sig.offMax, sig.length())) std::abort();
  std::vector<uint8_t> block(data + split, data + size);
  block.resize(std::max<size_t>(block.size(), 512), 0);
  zova::RawMatchBlock(zova::RawSearchOf(*st.s), block.data(), int64_t(block.size()));
  const std::vector<std::string> lines = zova::RawTypeListLines(st.list());
  std::string joined;
  for (const std::string& l : lines) joined += l + "\r\n";
  State again;
  ReadLines(again, joined);
  // The two written forms are compared, not the input text, so a line the writer spells
  // differently or drops is no failure.
  if (zova::RawTypeListLines(again.list()) != lines) std::abort();
}

// Three bytes come first: the type, the position in 4 KiB steps and the space behind in 64 KiB
// steps. The type is taken modulo the count of file types, so it stays below the first group.
void FormatCheck(const uint8_t* data, size_t size) {
  if (size < 3) return;
  State st;
  const int32_t type = zova::kRawFirstFileType + data[0] % (zova::kRawFirstGroup - zova::kRawFirstFileType);
  const int64_t position = int64_t(data[1]) * 4096;
  st.s->deviceBytes = position + int64_t(size) + int64_t(data[2]) * 65536;
  // The buffer has exactly the size passed to the check, so a read past it leaves the heap block.
  std::vector<uint8_t> exact(data + 3, data + size);
  const zova::RawCheck r = zova::RawFormatCheck(*st.s, type, exact.data(), int64_t(exact.size()), position);
  // A negative type means nothing was accepted and must not be used as an index. The decoded size
  // may exceed the rest of the device by up to 4095 bytes: with 10000 left, 14095 still passes.
  // Types with exactSizeFlag or packetStream, and types 93 and 103, are exempt.
  if (r.type >= 0 && !st.s->rawTypes.types[size_t(r.type)].exactSizeFlag &&
      !st.s->rawTypes.types[size_t(r.type)].packetStream && r.type != 93 && r.type != 103 &&
      zova::RawSizeDecode(r.sizeCode) > st.s->deviceBytes - position + 4095)
    std::abort();
}

void Section(const uint8_t* data, size_t size) {
  const std::string body = "[rawscan]\r\n" + std::string(reinterpret_cast<const char*>(data),
                                                          strnlen(reinterpret_cast<const char*>(data), size));
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader{};
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  State st;
  st.s->deviceBytes = int64_t(1) << 36;
  st.s->logReader = &reader;
  // LoadSection is handed the line buffer with the first line already read into it.
  zova::TextReaderReadLineEx(&reader, line.data(), true);
  st.module->LoadSection(line.data(), 0);
  st.s->logReader = nullptr;
  zova::TextReaderClose(&reader);
  for (int32_t t = zova::kRawFirstType; t < st.s->rawTypes.typeCount; ++t) {
    const auto& found = st.s->rawTypes.types[size_t(t)].found;
    // Entries of a type must be in ascending position; equal positions are allowed.
    for (size_t i = 1; i < found.size(); ++i)
      if (found[i].position < found[i - 1].position) std::abort();
    for (int32_t i = 0; i < int32_t(found.size()); ++i) {
      const zova::RawEnd e = zova::RawFileEnd(*st.s, t, i, 0);
      if (e.size < 0) std::abort();
    }
  }
}

// Scans the image as blocks ending at the given cuts and returns the found entries per type. Cuts
// must ascend, be multiples of 512, since a block's start is passed in sectors, and end at the
// image's size, or the tail is not scanned.
std::vector<std::vector<zova::RawFoundFile>> Scan(const std::vector<uint8_t>& image, const std::vector<size_t>& cuts) {
  State st;
  st.s->sectorBytes = 512;
  st.s->deviceBytes = int64_t(image.size());
  std::vector<uint8_t> buffer(image.size() + 512, 0);
  st.s->run.scanBuffer = buffer.data();
  st.module->active = true;
  size_t from = 0;
  for (size_t cut : cuts) {
    const size_t n = cut - from;
    // The buffer gets the whole remainder, not just the block, so a check that looks past the
    // block's end sees the same bytes however the image is cut. For cuts 1024 and 4096 the first
    // block is 1024 bytes with 4096 filled, the second 3072 at sector 2.
    std::memcpy(buffer.data(), image.data() + from, image.size() - from);
    st.s->run.bufferFilled = uint32_t(image.size() - from);
    st.module->ProcessBlock(zova::ScanBufferBlock(*st.s, uint32_t(n), 0, int64_t(from / 512), 0));
    from = cut;
  }
  st.module->Flush();
  // The buffer is a local vector destroyed before the state, which must not be left pointing at
  // it.
  st.s->run.scanBuffer = nullptr;
  std::vector<std::vector<zova::RawFoundFile>> out;
  for (int32_t t = zova::kRawFirstType; t < st.s->rawTypes.typeCount; ++t)
    out.push_back(st.s->rawTypes.types[size_t(t)].found);
  return out;
}

void Blocks(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const uint8_t seed = data[0];
  std::vector<uint8_t> image(data + 1, data + std::min<size_t>(size, 1 + 65536));
  // Only whole sectors are kept, so fewer than 512 bytes leave nothing to scan.
  image.resize(image.size() / 512 * 512);
  if (image.empty()) return;
  std::vector<size_t> cuts;
  // The cuts depend on the seed byte alone, so a failing input repeats. Each block is 1 to 16
  // sectors: seed 0 makes the first cut 3584, and the min places the last one at the image's end.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t at = 0; at < image.size();) {
    x = x * 1103515245u + 12345u;
    at = std::min(image.size(), at + 512 * (1 + (x >> 16) % 16));
    cuts.push_back(at);
  }
  if (Scan(image, {image.size()}) != Scan(image, cuts)) std::abort();
}

void Text(const uint8_t* data, size_t size) {
  const size_t n = std::min<size_t>(size, zova::kRawSigMaxBytes);
  std::vector<uint8_t> mask(n, 0xFF);
  // Bytes divisible by 7 serve as their own mask and the others get 0xFF, so 0x0E is masked with
  // 0x0E and a zero byte with 0.
  for (size_t i = 0; i < n; ++i)
    if (data[i] % 7 == 0) mask[i] = data[i];
  // The largest room tried is n * 8 + 1, and the byte just after the room must exist as a guard.
  // Four bytes need 34 characters for rooms 0 to 33.
  std::vector<char> out(n * 8 + 2, 'x');
  for (int32_t room = 0; room <= int32_t(n * 8 + 1); ++room) {
    std::fill(out.begin(), out.end(), 'x');
    const int32_t written = zova::SigToText(data, mask.data(), int32_t(n), room, out.data());
    // The returned length leaves out the closing zero, so a room of 5 allows 4 characters. The
    // guard byte must stay 'x', even at room 0.
    if (written < 0 || (room > 0 && written > room - 1) || out[size_t(room)] != 'x') std::abort();
    if (room > 0 && out[size_t(written)] != 0) std::abort();
  }
}

void Detect(const uint8_t* data, size_t size) {
  zova::RawSampleSet set;
  // Each sample: a length byte (times 16, at least 64) and that many bytes.
  for (size_t at = 0; at < size;) {
    // A length byte of 3 gives 48, raised to 64, and 10 gives 160. The last sample is cut to what
    // is left, which may be nothing.
    const size_t length = std::max<size_t>(64, size_t(data[at]) * 16);
    ++at;
    const size_t take = std::min(length, size - at);
    set.Add(data + at, take, u"s");
    at += take;
  }
  zova::RawDetectHooks hooks;
  hooks.goOnWithFew = [](int32_t, int32_t) { return true; };
  const zova::RawDetectResult r = zova::RawDetectSignatures(set, hooks);
  if (r.rows.size() > size_t(zova::kRawEditRowsMax)) std::abort();
  // Each sample is counted once, as explained or unexplained; with fewer than two samples both
  // counts must be 0.
  if (size_t(r.explained) + r.unexplained.size() != (set.samples().size() < 2 ? 0 : set.samples().size()))
    std::abort();
  for (const zova::RawEditRow& row : r.rows) {
    // The bounds are checked against the length of the signature read back from the row's text.
    zova::RawSignature s;
    if (!zova::SigFromText(s, row.text.c_str()) || !zova::RawSigBoundsValid(row.offMin, row.offMax, s.length()))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte modulo 6 chooses the case, so 13 runs FormatCheck. The cases may receive zero
  // bytes.
  switch (data[0] % 6) {
    case 0: SignatureFile(data + 1, size - 1); break;
    case 1: FormatCheck(data + 1, size - 1); break;
    case 2: Section(data + 1, size - 1); break;
    case 3: Blocks(data + 1, size - 1); break;
    case 4: Text(data + 1, size - 1); break;
    default: Detect(data + 1, size - 1); break;
  }
  return 0;
}
