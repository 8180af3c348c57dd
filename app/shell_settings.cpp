#include "app/shell_settings.h"

namespace zova {

ShellSettings& Shell() {
  static ShellSettings settings;
  return settings;
}

}  // namespace zova
