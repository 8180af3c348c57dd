#pragma once
// A scanner's log section made of the fuzzer's text, handed to its module
// as the scan log's loader hands it: through a reader whose line buffer
// holds exactly the line limit, the header line left to the module.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "scan/scan_module.h"
#include "scan/scan_state.h"

namespace zova::fuzz {

constexpr uint32_t kSectionLineLimit = 300;

// body: the section's header, a line break, then the text. The module's
// answer.
inline bool LoadSectionText(DeviceScanState& state, ScanModuleBase& module, const std::string& body) {
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kSectionLineLimit + 1, 0);
  TextReader reader{};
  if (!TextReaderInit(&reader, false, 0, 0, '[', kSectionLineLimit, int64_t(body.size()), text.data())) std::abort();
  state.logReader = &reader;
  const bool loaded = module.LoadSection(line.data(), 0);
  state.logReader = nullptr;
  TextReaderClose(&reader);
  return loaded;
}

}  // namespace zova::fuzz
