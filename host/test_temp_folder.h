#pragma once
// Test helpers shared by every folder: a temporary folder removed with all
// it holds when the test ends, and the fixture images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace zova::test {

// A test image that is missing or cannot be unpacked. Thrown rather than
// asserted, so that it also stops a test from a fixture's constructor or
// member initialisers, where ASSERT cannot: the test fails with this text.
class FixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The path of a fixture that exists; a missing one stops the test, naming it.
inline std::string FixturePath(const std::string& name) {
  const char* dir = std::getenv("ZOVA_FIXTURES_DIR");
  const std::string path = std::string(dir ? dir : ZOVA_FIXTURES_DIR) + "/" + name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw FixtureError("test image missing: " + path);
  return path;
}

// In one read: copied byte by byte, a disk image takes seconds under the
// sanitizers. Empty when the file cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  std::vector<uint8_t> bytes(size_t(size), 0);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// A UTF-16LE file (our reports) as text: ASCII kept, anything else '?'.
inline std::string ReadUtf16Ascii(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = bytes[i] | unsigned(bytes[i + 1]) << 8;
    text += unit < 0x80 ? char(unit) : '?';
  }
  return text;
}

// The .xz fixture decompressed into out; a missing fixture or a failed xz
// stops the test.
inline void UnpackXz(const std::string& fixture, const std::filesystem::path& out) {
  const std::string path = FixturePath(fixture);
  const std::string command = "xz -dc '" + path + "' > '" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw FixtureError("xz could not unpack " + path + " into " + out.string());
}

class TempFolder {
 public:
  // Tests run in parallel processes: mkdtemp makes a new folder of our own.
  explicit TempFolder(const std::string& prefix = "zova") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // The .xz fixture decompressed here as name; stops the test when it cannot be.
  std::filesystem::path Unpack(const std::string& fixture, const std::string& name) const {
    const std::filesystem::path out = path_ / name;
    UnpackXz(fixture, out);
    return out;
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(path_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zova::test
