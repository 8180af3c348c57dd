// zova_volume_demo: the program with an opened volume over a synthetic file
// system (folders five deep, deleted and found files, a folder of 10,000
// files), for the end-to-end tests of the volume panels while no file
// system of a real disk can be opened.
#include <memory>

#include "app/main_window.h"
#include "app/startup.h"
#include "app/volume_open.h"
#include "e2e/demo_main.h"
#include "volume/synthetic_volume_test_support.h"

namespace zova {
namespace {

int Run() {
  test::SynthFixture fixture;
  return MainProgram([&] {
    MainWindow* app = TheMainWindow();
    AttachVolume(app, app, nullptr, std::make_unique<test::SyntheticVolume>(fixture.disk), kVolumeOpenOrdinary, false);
  });
}

}  // namespace
}  // namespace zova

int main(int argc, char** argv) {
  return zova::e2e::RunDemoMain(argc, argv, "zova_volume_demo", "volume demo", zova::Run);
}
