// Files of random bytes read line by line through DOS: the buffered line
// reader with small buffers (so that line ends fall on refills) and the file
// text reader's section search. The machine and its drive T: are made once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dpmi.h"
#include "base/text_reader.h"
#include "host/dos_services.h"
#include "host/machine.h"
#include "host/machine_environment.h"

namespace {

// The first input byte picks a buffer size and the rest becomes IN.TXT in a temporary host folder,
// which the machine sees as drive T:. The file is read twice, each time through a new handle:
// first as raw lines, then by a text reader that looks for a section and reads on from there. The
// constructor sets up the machine, its int 21h service and the DPMI unit before the first open.
struct Drive {
  std::filesystem::path folder;
  std::unique_ptr<zova::Machine> machine;
  // Declared after machine so that it is destroyed first: it is built on the machine's memory.
  std::unique_ptr<zova::DosServices> dos;

  Drive() {
    folder = std::filesystem::temp_directory_path() / ("zova-dos-line-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    zova::MachineOptions options;
    options.headless = true;
    options.drives['T' - 'A'] = folder.string();
    machine = std::make_unique<zova::Machine>(options);
    dos = std::make_unique<zova::DosServices>(machine->memory(), zova::DosConfigFor(options, folder.string()));
    // The handler keeps this pointer, so a Drive must stay where it was built.
    machine->setInterruptService(0x21, [this](zova::RealModeRegs& r) { dos->int21(r); });
    zova::DpmiUnitInit();
  }
  ~Drive() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

int OpenInput(Drive& drive, const uint8_t* data, size_t size) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // DOS opens the file.
  std::ofstream(drive.folder / "IN.TXT", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return zova::DosOpenRead("T:\\IN.TXT", zova::kDosModeRead);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Drive drive;
  if (size == 0) return 0;
  // Gives 1 to 40, never zero: a first byte of 85 gives 6.
  const uint32_t bufferSize = 1 + data[0] % 40;
  int h = OpenInput(drive, data + 1, size - 1);
  if (h <= 0) std::abort();
  std::vector<char> buffer(bufferSize), line(bufferSize + 1);
  uint32_t unconsumed = 0;
  size_t lines = 0;
  while (zova::DosReadLineRaw(uint16_t(h), line.data(), bufferSize, &unconsumed, buffer.data())) {
    // The file has size - 1 bytes, so more than size lines means the reader has stopped advancing.
    if (std::strlen(line.data()) > bufferSize || ++lines > size) std::abort();
  }
  zova::DosCloseHandle(uint16_t(h));

  h = OpenInput(drive, data + 1, size - 1);
  zova::TextReader reader;
  if (!zova::TextReaderOpenBuf(&reader, uint16_t(h), nullptr, 0, '[', bufferSize)) std::abort();
  reader.spareLine[0] = 0;
  if (zova::TextReaderFindSection(&reader, "[s", reader.spareLine)) {
    while (zova::TextReaderReadLine(&reader, reader.spareLine)) {
    }
  }
  const int64_t position = zova::TextReaderPosition(&reader);
  if (position < 0 || position > int64_t(size - 1)) std::abort();
  zova::TextReaderClose(&reader);
  return 0;
}
