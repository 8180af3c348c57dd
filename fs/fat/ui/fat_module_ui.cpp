#include "fs/fat/ui/fat_module_ui.h"

#include "fs/fat/ui/fat_questions_ui.h"

namespace zova {

std::unique_ptr<FsModule> MakeFatModule() {
  FatUiInstall();
  return std::make_unique<FatModuleUi>();
}

std::unique_ptr<FsModule> MakeExfatModule() {
  FatUiInstall();
  return std::make_unique<ExfatModuleUi>();
}

}  // namespace zova
