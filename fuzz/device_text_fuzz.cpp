// Device texts read back from logs and parameter files: descriptor lines
// (parsed; a unit or image line is written again and must parse back to the
// same geometry) and
// "[ioparams]" sections. Buffers are exactly their stated sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "base/utf.h"
#include "device/descriptor_line.h"
#include "device/io_params_file.h"

namespace {

constexpr uint32_t kLineLimit = 1024;

void DescriptorLine(const std::string& text) {
  zova::DescLineFields fields;
  if (!zova::DescLineParse(u"D:\\logs\\scan.log", text.c_str(), true, fields)) return;
  // A NULL member keeps its raw line; only real devices are written anew.
  // A double quote cannot stand in a DOS name, and the line does not quote it.
  if (fields.kind == zova::DescKind::NullMember) return;
  char path[4 * zova::kDevPathUnits + 1];
  zova::WideToUtf8(fields.path, path, -1, sizeof path - 1);
  if (std::strchr(path, '"')) return;
  std::vector<char> out(4096);
  if (zova::DescLineWrite(fields, path, false, out.data(), int(out.size())) == 0) return;
  zova::DescLineFields again;
  if (!zova::DescLineParse(u"D:\\logs\\scan.log", out.data(), false, again)) std::abort();
  if (again.totalSectors != fields.totalSectors || again.bytesPerSector != fields.bytesPerSector) std::abort();
  char16_t shown[64];
  zova::DescLinePathText(nullptr, text.c_str(), shown, 63);
}

void IoParamsSection(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader;
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(size), text.data())) return;
  zova::IoParams params;
  zova::DefaultIoParams(params);
  zova::IoParamsParse(nullptr, params, &reader, line.data());
  zova::TextReaderClose(&reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DescriptorLine(std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size)));
  IoParamsSection(data, size);
  return 0;
}
