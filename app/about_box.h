#pragma once
// The About box: the program's name and version, its web sites, a link to
// the licence agreement and the current language's translator line. Its size
// follows its texts.
#include <cstdint>

#include "base/command_ids.h"
#include "ui/dialog.h"

namespace zova {

constexpr uint16_t kAboutHelpId = 7377;
constexpr int kAboutHeaderUnits = 512;
constexpr int kAboutLanguageUnits = 256;

class AboutBox : public Dialog {
 public:
  AboutBox(const Rect& bounds, const char16_t* header, const char16_t* language);

  // The static texts show these; they live as long as the box.
  char16_t headerText[kAboutHeaderUnits] = {};
  char16_t languageText[kAboutLanguageUnits] = {};
};

// Builds the box (not run); its texts come from the current language.
AboutBox* AboutBoxCreate();
// Runs the box until it is closed; the link shows the agreement and then the
// same box again. owner may be null.
void ShowAboutBox(View* owner);

}  // namespace zova
