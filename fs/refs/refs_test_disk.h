/*
 * Runs the generator through the shell, then takes the image through a read of its first 512
 * bytes, the boot probe and the creation of a reader. A step that reports failure ends the
 * constructor early and leaves reader() null, so a test checks that pointer before it goes on.
 */
#pragma once
// Test helper: a volume that tools/refsgen generates, as the program's
// first disk, opened from its boot record (after an optional edit of the
// image); no reader without python3.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/refs/refs_module.h"
#include "fs/refs/refs_reader.h"
#include "host/test_temp_folder.h"
#include "volume/test_device.h"

namespace zova::refs_test {

class GeneratedDisk {
 public:
  explicit GeneratedDisk(const std::string& args,
                         const std::function<bool(const std::filesystem::path&)>& edit = nullptr) {
    const std::filesystem::path tool = std::filesystem::path(ZOVA_SOURCE_DIR) / "tools" / "refsgen" / "refsgen.py";
    const std::string command = "python3 '" + tool.string() + "' --out '" + image().string() + "' --manifest '" +
                                manifest().string() + "' " + args + " > /dev/null 2>&1";
    if (!std::filesystem::exists(tool) || std::system(command.c_str()) != 0) return;
    // The edit comes before the image is opened, so the boot record read below already holds its
    // changes.
    if (edit && !edit(image())) return;
    disk_ = std::make_unique<test::ImageDisk>(image());
    if (!disk_->device()) return;
    RefsModule module;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*disk_->device(), boot.data(), 512, 0, nullptr, kIoNone, 0) != kDevOk) return;
    VolumeProbe probe;
    if (!RefsProbeBoot(true, true, boot.data(), 512, 512, 0, probe, &params_, kDevOk)) return;
    reader_ = module.CreateReader(*disk_->device(), &params_);
  }
  RefsReader* reader() { return dynamic_cast<RefsReader*>(reader_.get()); }
  std::filesystem::path image() const { return folder_.path() / "v.img"; }
  std::filesystem::path manifest() const { return folder_.path() / "v.man"; }

 private:
  // Declared in order of need: on destruction the reader goes first, then the parameters and the
  // disk, and the folder with the image last.
  test::TempFolder folder_{"zova-refsvol"};
  std::unique_ptr<test::ImageDisk> disk_;
  RefsParams params_;
  std::unique_ptr<FsReader> reader_;
};

}  // namespace zova::refs_test
