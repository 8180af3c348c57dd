#pragma once
// Test support for signed language files: a throwaway key pair made once
// per test binary with tools/langkey.py, its public half handed to the
// loader, and signing of files in a host folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "host/test_temp_folder.h"

namespace zova {

class TestLanguageKey {
 public:
  // Null when python3 or the tool is missing.
  static TestLanguageKey* Get() {
    static std::unique_ptr<TestLanguageKey> key = Make();
    return key.get();
  }
  void Install() const {
    SetLanguagePublicKey({modulus_.data(), int(modulus_.size()), exponent_.data(), int(exponent_.size())});
  }
  bool Sign(const std::filesystem::path& file) const {
    const std::string command =
        "python3 '" + Tool().string() + "' sign '" + Private().string() + "' '" + file.string() + "'";
    return std::system(command.c_str()) == 0;
  }

 private:
  static std::filesystem::path Tool() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "tools" / "langkey.py";
  }
  std::filesystem::path Private() const { return folder_.path() / "test.key"; }
  static std::vector<uint8_t> HexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  }
  static std::unique_ptr<TestLanguageKey> Make() {
    auto key = std::unique_ptr<TestLanguageKey>(new TestLanguageKey);
    const std::filesystem::path pub = key->folder_.path() / "test.pub";
    const std::string tool = "python3 '" + Tool().string() + "' ";
    const std::string make = tool + "genkey '" + key->Private().string() + "' --bits 512 && " + tool + "pubkey '" +
                             key->Private().string() + "' > '" + pub.string() + "'";
    if (std::system(make.c_str()) != 0) return nullptr;
    std::ifstream in(pub);
    std::string modulus, exponent;
    in >> modulus >> exponent;
    key->modulus_ = HexBytes(modulus);
    key->exponent_ = HexBytes(exponent);
    if (key->modulus_.empty()) return nullptr;
    return key;
  }

  test::TempFolder folder_{"zova-testkey"};
  std::vector<uint8_t> modulus_, exponent_;
};

}  // namespace zova
