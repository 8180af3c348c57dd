/*
 * Sizes, fills and runs the About dialog. The header and language texts are built in local buffers
 * and measured first, because the box needs its final width and height when it is constructed. The
 * rows are then placed from the same layout numbers that gave the size, so the two steps have to
 * change together. Running it is a loop: the link's command ends one run, shows the agreement and
 * starts the next run of the same object.
 */
#include "app/about_box.h"

#include <algorithm>

#include "app/agreement_viewer.h"
#include "app/language.h"
#include "app/program_info.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "base/utf.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

constexpr int32_t kWrapColumns = 70;
constexpr int32_t kMinContentWidth = 42;
constexpr int32_t kMinBoxContent = 44;
constexpr int32_t kSideRoom = 6;
constexpr int32_t kSmallBoxWidth = 56;
constexpr int32_t kFixedRows = 8;
constexpr int32_t kLanguageRowsMax = 2;
constexpr int32_t kLabelWidth = 12;
constexpr int32_t kButtonWidth = 13;
constexpr int32_t kButtonRows = 2;
constexpr char16_t kMarkLanguageUnverified = 0x0002;
constexpr char16_t kMarkTranslatorUnverified = 0x0001;
constexpr char kLanguageUnverified[] = "The selected language localization is not verified";
constexpr char kTranslatorUnverified[] = "Translator info is not verified";

int HeaderText(char16_t* out) {
  ArgRecord args;
  args.ptr(kProgramName).ptr(kProgramVersion).ptr(kProgramTitle).ptr(kProgramNotice);
  return FormatWide(out, "%s8 %s8 \r%s8\r%s8", args, kAboutHeaderUnits - 1);
}

// The translator line of the current language, or empty without one.
void LanguageLine(char16_t* out) {
  // Cleared first so that both early returns leave an empty string, which Measure takes as no rows
  // and AddRows as no text control.
  out[0] = 0;
  const int current = CurrentLanguageId();
  if (!LanguageHasText(current, kMsgAboutText)) return;
  const char16_t* text = LanguageText(current, kMsgAboutText);
  if (!text) return;
  // The first unit can be a mark instead of a letter; a fixed English sentence then replaces the
  // whole text.
  if (text[0] == kMarkLanguageUnverified) {
    Utf8ToWideN(kLanguageUnverified, out, -1, kAboutLanguageUnits - 1);
  } else if (text[0] == kMarkTranslatorUnverified) {
    Utf8ToWideN(kTranslatorUnverified, out, -1, kAboutLanguageUnits - 1);
  } else {
    WStrLCopy(out, text, kAboutLanguageUnits - 1);
  }
}

struct AboutLayout {
  int32_t headerRows = 0;
  int32_t languageRows = 0;
  int32_t contentWidth = 0;
  int32_t width = 0;
  int32_t height = 0;
};

AboutLayout Measure(const char16_t* header, const char16_t* language) {
  AboutLayout l;
  int32_t headerWidth = 0;
  TextMeasure(header, true, false, l.headerRows, headerWidth, kWrapColumns);
  if (language[0]) {
    int32_t rows = 0, width = 0;
    TextMeasure(language, true, false, rows, width, kWrapColumns);
    // The line gets two rows at most plus a blank one: a text measured at 3 rows takes min(3, 2) +
    // 1 = 3. Its width is dropped, so it cannot widen the box.
    l.languageRows = std::min(rows, kLanguageRowsMax) + 1;
  }
  l.contentWidth = std::max(headerWidth, kMinContentWidth);
  // An odd width is rounded up so that the side margins in AddRows divide evenly. With a header of
  // 42 columns or less the box is 44 + 6 = 50 wide, which still counts as small, so it grows once
  // more to 56.
  l.contentWidth += l.contentWidth & 1;
  l.width = std::max(l.contentWidth, kMinBoxContent) + kSideRoom;
  if (l.width <= kSmallBoxWidth) l.width += kSideRoom;
  // The eight fixed rows are row 0, the blank under the header, three label rows, another blank
  // and two button rows.
  l.height = l.headerRows + l.languageRows + kFixedRows;
  return l;
}

void AddRows(AboutBox* box, const AboutLayout& l) {
  const int32_t x0 = (l.width - l.contentWidth) / 2;
  const int32_t x1 = l.width - x0;
  DlgAddStaticTextW(box, MakeRect(x0, 1, x1, 1 + l.headerRows), box->headerText);
  const int32_t y = l.headerRows + 2;
  const int32_t value = x0 + kLabelWidth;
  DlgAddStaticText(box, MakeRect(x0, y, value, y + 1), kMsgWebsites);
  DlgAddStaticText(box, MakeRect(value, y, l.width, y + 1), TextPtr(kProgramSiteFirst));
  DlgAddStaticText(box, MakeRect(value, y + 1, l.width, y + 2), TextPtr(kProgramSiteSecond));
  DlgAddStaticText(box, MakeRect(x0, y + 2, value, y + 3), kMsgLicense);
  DlgAddLinkLabel(box, MakeRect(value, y + 2, x1, y + 3), kMsgAgreementLink, 0, kCmdAboutAgreement);
  if (l.languageRows > 0)
    DlgAddStaticTextW(box, MakeRect(x0, y + 4, x1, y + 4 + l.languageRows - 1), box->languageText);
  const int32_t left = (l.width - kButtonWidth) / 2;
  Button* close = DlgAddButton(box, MakeRect(left, l.height - kButtonRows, left + kButtonWidth, l.height), kMsgClose,
                               kButtonDefaultStyle, kCmdCancel);
  DialogSetInitialFocus(box, close);
}

}  // namespace

AboutBox::AboutBox(const Rect& bounds, const char16_t* header, const char16_t* language)
    : Dialog(bounds, kMsgAboutBoxTitle, 0) {
  helpId = kAboutHelpId;
  // The arguments are AboutBoxCreate's local arrays, so AddRows has to point the static texts at
  // these copies and not at the arguments.
  WStrLCopy(headerText, header, kAboutHeaderUnits - 1);
  WStrLCopy(languageText, language, kAboutLanguageUnits - 1);
}

AboutBox* AboutBoxCreate() {
  char16_t header[kAboutHeaderUnits];
  char16_t language[kAboutLanguageUnits];
  HeaderText(header);
  LanguageLine(language);
  const AboutLayout l = Measure(header, language);
  auto* box = new AboutBox(MakeRect(0, 0, l.width, l.height), header, language);
  AddRows(box, l);
  return box;
}

void ShowAboutBox(View* owner) {
  AboutBox* box = AboutBoxCreate();
  while (DialogExecute(owner, box, nullptr, 0) == kCmdAboutAgreement) ShowAgreementDialog(owner);
  delete box;
}

}  // namespace zova
