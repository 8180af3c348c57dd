#pragma once
// Test helpers shared by every folder: a temporary folder removed with all
// it holds when the test ends, and the fixture images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zova::test {

inline std::string FixturePath(const std::string& name) {
  const char* dir = std::getenv("ZOVA_FIXTURES_DIR");
  return std::string(dir ? dir : ZOVA_FIXTURES_DIR) + "/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The .xz fixture decompressed into out; false when xz or the fixture is missing.
inline bool UnpackXz(const std::string& fixture, const std::filesystem::path& out) {
  const std::string command = "xz -dc '" + FixturePath(fixture) + "' > '" + out.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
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

  // The .xz fixture decompressed here as name; empty path on failure.
  std::filesystem::path Unpack(const std::string& fixture, const std::string& name) const {
    const std::filesystem::path out = path_ / name;
    return UnpackXz(fixture, out) ? out : std::filesystem::path();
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
