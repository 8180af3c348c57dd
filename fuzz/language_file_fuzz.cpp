// Language files are outside input: any file is registered, loaded or
// refused, and every text the lookup then gives is a whole text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/language.h"
#include "base/msgtext.h"
#include "fuzz/fuzz_machine.h"

namespace {

// Stands in for the user, so that a message raised while loading gets its answer at once.
int Answer(const char16_t*, uint32_t buttons) { return buttons == zova::kButtonsYesNo ? zova::kAnswerYes : zova::kAnswerOk; }

struct LanguageMachine : zova::fuzz::DriveMachine {
  LanguageMachine() : DriveMachine("zova-lang-fuzz") {
    zova::SetLanguageMessageHook(Answer);
    zova::SetMessageTextCallback(zova::LookupMsgText);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LanguageMachine m;
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // it is loaded; trunc drops a longer previous input.
  std::ofstream(m.folder / "FUZZ.LNG", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  // The machine outlives each input, so languages registered by the last one are dropped and the
  // built-in one loaded again first.
  zova::ReleaseLanguages();
  zova::LoadBuiltinLanguage();
  const int index = zova::LoadLanguageFile(u"T:\\FUZZ.LNG", false);
  if (index > 0 && zova::SelectLanguage(index) == index) {
    // Only every seventh id is looked up, a sample of the range.
    for (uint32_t id = zova::kLangIdFirst; id <= zova::kLangIdLast; id += 7) {
      uint16_t flags = 0;
      const void* text = zova::LookupMsgText(id, &flags);
      if (!text) continue;
      // Bit 0 of flags tells narrow text from UTF-16. Measuring reads up to the terminator, and
      // the volatile result keeps that read from being optimised away.
      volatile size_t n = (flags & 1) ? std::char_traits<char>::length(static_cast<const char*>(text))
                                      : std::char_traits<char16_t>::length(static_cast<const char16_t*>(text));
      (void)n;
    }
    zova::LanguageDisplayName(index);
  }
  return 0;
}
