/*
 * Builds the controls that show texts, lists and choices, along with the segment bar and the hex
 * input, and inserts them into a dialog. As with the simpler controls, rectangles come in client
 * coordinates and pass through DialogClientToOwn first. The short forms translate their arguments
 * and call the fuller ones, so each kind of control is constructed in one place.
 */
#include "ui/caption.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/hex_input.h"
#include "ui/link_label.h"
#include "ui/list_box.h"
#include "ui/segment_bar.h"

namespace zova {
namespace {

template <class T>
T* Insert(Dialog* dialog, T* control) {
  DialogInsertControl(dialog, control);
  return control;
}

// Without a format a combo box exchanges its chosen index as a 32-bit number, which takes 4 bytes
// of the dialog's data.
constexpr int32_t kComboChoiceSize = 4;

}  // namespace

Caption* DlgAddCaption(Dialog* dialog, const Rect& rect, TextArg text) {
  return Insert(dialog, new Caption(DialogClientToOwn(dialog, rect), text));
}

Caption* DlgAddCaptionBlank(Dialog* dialog, const Rect& rect) { return DlgAddCaption(dialog, rect, 0); }

LinkLabel* DlgAddLinkLabel(Dialog* dialog, const Rect& rect, TextArg text, uint32_t flags, uint16_t command) {
  return DlgAddLinkLabelEx(dialog, rect, text, command, 0, 0, flags);
}

LinkLabel* DlgAddLinkLabelEx(Dialog* dialog, const Rect& rect, TextArg text, uint16_t command, TextArg second,
                             TextArg address, uint32_t flags) {
  // LinkLabel takes a single action argument for both uses. An address other than 0 wins, and the
  // command is then not passed on.
  const TextArg action = address ? address : command;
  return Insert(dialog,
                new LinkLabel(DialogClientToOwn(dialog, rect), text, flags & kDlgLinkWide, action, second));
}

SegmentBar* DlgAddSegmentBar(Dialog* dialog, const Rect& rect) {
  return Insert(dialog, new SegmentBar(DialogClientToOwn(dialog, rect)));
}

Cluster* DlgAddCluster(Dialog* dialog, const Rect& rect, uint32_t flags, int32_t count, TextArg texts) {
  auto* cluster =
      Insert(dialog, new Cluster(DialogClientToOwn(dialog, rect), flags & ~kDlgClusterNumbered, texts, count));
  // Numbering waits until the cluster exists, because it reserves one number for each item the
  // cluster holds, not for the count passed in. Three items starting at 5 leave the counter at 8.
  // A cluster without items gets -1 and leaves the counter alone.
  if (flags & kDlgClusterNumbered) ClusterSetNumbering(cluster, DialogNextNumber(dialog, cluster->itemCount));
  return cluster;
}

ComboBox* DlgAddComboBox(Dialog* dialog, const Rect& rect, TextArg list, intptr_t format, int32_t maxLength,
                         int32_t dataSize, int32_t count, bool listWide) {
  // No values array and no pairs are passed, so the strings alone make up the list.
  return Insert(dialog, new ComboBox(DialogClientToOwn(dialog, rect), list, nullptr, count, listWide, false, dataSize,
                                     maxLength, format));
}

ComboBox* DlgAddComboBoxSimple(Dialog* dialog, const Rect& rect, TextArg list, int32_t count) {
  return DlgAddComboBox(dialog, rect, list, kInputFormatNone, 0, kComboChoiceSize, count, false);
}

ListBox* DlgAddListBox(Dialog* dialog, const Rect& rect, TextArg strings, int32_t count, bool marks, bool twoColumns) {
  // The list box flag is the negative of the parameter: marks set and one column give 0, while no
  // marks in two columns sets both flags.
  const uint32_t flags = (twoColumns ? kListBoxTwoColumns : 0) | (marks ? 0 : kListBoxNoMarks);
  return DlgAddListBoxEx(dialog, rect, strings, count, flags);
}

HexInput* DlgAddHexInput(Dialog* dialog, const Rect& rect, int32_t size) {
  return Insert(dialog, new HexInput(DialogClientToOwn(dialog, rect), size));
}

ListBox* DlgAddListBoxEx(Dialog* dialog, const Rect& rect, TextArg strings, int32_t count, uint32_t listFlags) {
  // The dialog is passed to the list box's constructor as well as to Insert, so it must be the
  // same one for both.
  return Insert(dialog, new ListBox(dialog, DialogClientToOwn(dialog, rect), strings, count, listFlags));
}

}  // namespace zova
