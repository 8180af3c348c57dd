/*
 * Converts each item to UTF-8 in a buffer of 1020 bytes plus NUL (4 x 255) and joins the results.
 */
#include "recovery/ui/recovery_texts.h"

namespace zova {
namespace {

constexpr int kItemUnits = 255;

}  // namespace

std::string RecoveryMultiText(std::initializer_list<TextArg> items) {
  std::string multi;
  for (const TextArg item : items) {
    char text[4 * kItemUnits + 1] = {};
    TextCopyConvert(text, item, int(sizeof text) - 1, false, false);
    multi += text;
    multi += '\0';
  }
  return multi + '\0';
}

}  // namespace zova
