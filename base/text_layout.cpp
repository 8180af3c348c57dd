/*
 * Turns one line of text into screen cells by cutting it into runs of one direction and placing
 * the runs from left to right, with the cells inside a run going forward or backward.
 * TextLayoutLine builds a LineLayout, and its Lay repeats two steps until the text or the cells
 * run out: Measure finds the end, cell count and direction of the next run, and Write places it.
 * Both decode the text through ItemAt, so their counts agree, which backward placement depends on.
 * Cursor, pending marks and owed spaces carry over from run to run, so one object serves one line.
 */
#include "base/text_layout.h"

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/format_settings.h"
#include "base/translit.h"

namespace zova {

bool RtlMode = false;

namespace {

constexpr int kWideMaxUnits = 0x7FFF;
constexpr char16_t kAsciiEnd = 0x80;
constexpr char16_t kNbsp = 0xA0;
constexpr char16_t kLam = 0x0644;
constexpr char16_t kAlef = 0x0627;
constexpr char16_t kLamAlef = 0xFEFB;
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kSurrogateFirst = 0xD800;
constexpr char16_t kSurrogateLast = 0xDFFF;
constexpr int kHotKeyAttrShift = 16;
constexpr char16_t kShapedFirst = 0x0610;
constexpr char16_t kShapedLast = 0x06EF;
constexpr char16_t kJoiningFirst = 0x0621;

bool IsRtlLetterUnit(char16_t u) { return (u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFEFF); }

bool IsCombiningMark(char16_t u) {
  return (u >= 0x0610 && u <= 0x061A) || (u >= 0x064B && u <= 0x065F) || (u >= 0x06D6 && u <= 0x06E4) ||
         (u >= 0x06E7 && u <= 0x06ED);
}

bool IsDigit(char16_t u) { return u >= '0' && u <= '9'; }

}  // namespace

char16_t MirrorBracket(char16_t u) {
  switch (u) {
    case '(': return ')';
    case ')': return '(';
    case '<': return '>';
    case '>': return '<';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return u;
  }
}

namespace {

// The letters replaced here have no row in the table of ShapeArabic, but their replacements do:
// peh U+067E becomes beh U+0628 and can then take joined forms. The result is also the unshaped
// fallback in CharByte.
char16_t NormaliseArabic(char16_t u) {
  switch (u) {
    case 0x0625: return 0x0627;
    case 0x0624: return 0x0648;
    case 0x06AF:
    case 0x06A9: return 0x0643;
    case 0x067E: return 0x0628;
    case 0x0686: return 0x062C;
    case 0x0698: return 0x0632;
    case 0x06CC:
    case 0x0626: return 0x064A;
    default: return u;
  }
}

void PutCell(Cell& cell, uint8_t ch, uint8_t attr, bool keepBackground) {
  cell.ch = ch;
  cell.attr = keepBackground ? uint8_t((cell.attr & 0xF0) | (attr & 0x0F)) : attr;
}

enum class Dir { kLtr, kRtl };

// One item of the line: the cells a run counts are items.
struct Item {
  int pos;         // first unit ("&", lam, or the unit itself)
  int end;         // unit after the item
  int unitPos;     // the unit that is drawn
  char16_t unit;   // as read (the alef of a lam-alef)
  bool hot;
  bool lamAlef;
  bool noCell;     // a combining mark or a dropped final "&"
  bool combining;
};

struct Run {
  int first;
  int end;
  int count;
  Dir dir;
};

class LineLayout {
 public:
  // Members are initialised in declaration order. LengthOf reads wide_, bytes_ and units_, and
  // maxCells_ may take its value from length_, so these declarations must keep their order.
  LineLayout(Cell* cells, const void* text, int length, unsigned flags, uint32_t attr, int maxCells)
      : cells_(cells),
        bytes_(static_cast<const uint8_t*>(text)),
        units_(static_cast<const char16_t*>(text)),
        wide_(flags & kLayoutWide),
        hotKeys_(flags & kLayoutHotKeys),
        oneRun_(flags & kLayoutOneRun),
        attr_(attr),
        length_(LengthOf(length)),
        maxCells_(maxCells <= 0 ? length_ : maxCells),
        rtlDir_(RtlMode ? Dir::kRtl : Dir::kLtr),
        baseDir_(RtlMode && !ViewTranslit ? Dir::kRtl : Dir::kLtr),
        convertToScreen_(ScreenCodepage >= 0 && CurrentCodepage >= 0 && ScreenCodepage != CurrentCodepage) {
    if (maxCells_ > kLineMaxCells) maxCells_ = kLineMaxCells;
  }

  int length() const { return length_; }
  void Lay(int* cursor, int skip);

 private:
  int LengthOf(int length) const {
    if (length >= 0) return length;
    int n = 0;
    if (wide_) {
      while (n < kWideMaxUnits && units_[n]) ++n;
    } else {
      while (bytes_[n]) ++n;
    }
    return n;
  }

  char16_t Raw(int i) const { return wide_ ? units_[i] : bytes_[i]; }
  char16_t Read(int i) const;
  char16_t NextUnit(const Item& it) const;
  Item ItemAt(int pos) const;
  bool IsRtlLetter(char16_t u) const { return !ViewTranslit && IsRtlLetterUnit(u); }
  bool IsSeparator(const Item& it, const Run& run) const;
  Dir SpaceDir(char16_t next, const Run& run) const;
  Dir ItemDir(char16_t u, Dir runDir) const;
  Run Measure(int first) const;
  void Write(const Run& run, int column);
  void WriteItem(const Item& it, const Run& run, int column, bool reversed);
  uint8_t CharByte(char16_t shaped, char16_t unshaped, uint8_t original) const;

  Cell* cells_;
  const uint8_t* bytes_;
  const char16_t* units_;
  bool wide_, hotKeys_, oneRun_;
  uint32_t attr_;
  int length_;
  int maxCells_;
  // rtlDir_ is the direction written in rising columns, kLtr on a normal screen; Write reverses
  // runs of the other one. baseDir_ is what a run starts with until its first cell decides, and it
  // stays kLtr under ViewTranslit.
  Dir rtlDir_, baseDir_;
  bool convertToScreen_;
  // state while writing
  int cursorIndex_ = -1;
  bool cursorSettled_ = false;
  int cursorColumn_ = kCursorNotFound;
  int marksFrom_ = -1;     // first combining mark right before the next cell
  bool separate_ = true;   // Arabic joining: the letter before does not join
  int addedSpaces_ = 0;
};

// Gives the unit used to classify text, with no-break spaces as plain spaces and high bytes
// decoded. WriteItem starts from Raw instead, since a byte that needs no conversion goes to the
// cell unchanged.
char16_t LineLayout::Read(int i) const {
  if (wide_) return units_[i] == kNbsp ? u' ' : units_[i];
  const uint8_t b = bytes_[i];
  if (b == NbspByte()) return u' ';
  if (b < kAsciiEnd) return b;
  char16_t u;
  OemToWideN(reinterpret_cast<const char*>(bytes_ + i), &u, 1, 1);
  return u;
}

// Looks past a hot-key mark, so in "a&b" the unit after a is b. Zero means the end of the text,
// also when only a final mark is left.
char16_t LineLayout::NextUnit(const Item& it) const {
  int j = it.end;
  if (j >= length_) return 0;
  if (hotKeys_ && Read(j) == '&' && ++j >= length_) return 0;
  return Read(j);
}

Item LineLayout::ItemAt(int pos) const {
  const char16_t u = Read(pos);
  if (hotKeys_ && u == '&') {
    if (pos + 1 >= length_) return {pos, length_, pos, 0, false, false, true, false};
    const char16_t marked = Read(pos + 1);
    return {pos, pos + 2, pos + 1, marked, marked != '&', false, false, false};
  }
  if (!ViewTranslit) {
    if (u == kLam && pos + 1 < length_ && Read(pos + 1) == kAlef)
      return {pos, pos + 2, pos, kAlef, false, true, false, false};
    if (IsCombiningMark(u)) return {pos, pos + 1, pos, u, false, false, true, true};
  }
  return {pos, pos + 1, pos, u, false, false, false, false};
}

// A separator gets a run of its own in the screen's direction, so it is not swept into a reversed
// run. Some cases depend on the next unit: "a-b" and "12:30" stay whole, while the colon in "ab:
// c" separates.
bool LineLayout::IsSeparator(const Item& it, const Run& run) const {
  const char16_t u = it.unit;
  switch (u) {
    case ',': case ';': case '|': case '%': case '[': case '(': case '<': case ']': case ')': case '>': case '}':
      return true;
    case '-': {
      const char16_t next = NextUnit(it);
      return next == 0 || !IsWordChar(next);
    }
    case '.': {
      const char16_t next = NextUnit(it);
      return ((next == 0 || next == '.') && run.first > 0) || next == ' ';
    }
    case '#':
      return run.count == 0 || run.dir == Dir::kRtl;
    case ':': {
      const char16_t next = NextUnit(it);
      return !((IsDigit(next) || next == '/' || next == '\\') && run.count > 0);
    }
    default:
      return false;
  }
}

// Chooses the direction of a space from what follows it. Before a right-to-left letter it is right
// to left, which keeps two Hebrew words in one run and so in their proper order.
Dir LineLayout::SpaceDir(char16_t next, const Run& run) const {
  if (next == 0 || next == ' ' || next == ':' || next == '-') return rtlDir_;
  if (IsRtlLetter(next)) return Dir::kRtl;
  if (RtlMode && (next == '[' || next == '<' || next == '(' || next == '{' || (next == '.' && run.first > 0)))
    return Dir::kRtl;
  return Dir::kLtr;
}

Dir LineLayout::ItemDir(char16_t u, Dir runDir) const {
  if (IsRtlLetter(u)) return Dir::kRtl;
  if (runDir == Dir::kRtl && (u == '{' || (RtlMode && (u == '/' || u == '\\')))) return Dir::kRtl;
  return Dir::kLtr;
}

// Takes at least one item per call, which keeps the loop in Lay moving: a tab or separator is
// taken alone while the run has no cell yet, and otherwise left for the next call. Items without a
// cell extend the run but not its count.
Run LineLayout::Measure(int first) const {
  Run run{first, first, 0, oneRun_ ? Dir::kLtr : baseDir_};
  while (run.end < length_) {
    const Item it = ItemAt(run.end);
    if (it.noCell || oneRun_) {
      if (!it.noCell) ++run.count;
      run.end = it.end;
      continue;
    }
    if (it.unit == '\t' || IsSeparator(it, run) || (it.unit == ' ' && run.count == 0)) {
      if (run.count == 0) run = {first, it.end, 1, rtlDir_};
      return run;
    }
    if (it.unit == ' ') {
      if (SpaceDir(NextUnit(it), run) != run.dir) {
        // A forward run keeps the space, which then lies at its right edge: in "abc " before
        // Hebrew the run has four cells and the Hebrew starts at column 4. In a reversed run the
        // space would land at the left edge, so there it is left to become the next run.
        if (run.dir == rtlDir_) run = {first, it.end, run.count + 1, run.dir};
        return run;
      }
    } else {
      const Dir d = ItemDir(it.unit, run.dir);
      if (run.count == 0) {
        run.dir = d;
      } else if (d != run.dir) {
        return run;
      }
    }
    ++run.count;
    run.end = it.end;
  }
  return run;
}

void LineLayout::Write(const Run& run, int column) {
  const bool reversed = run.dir != rtlDir_;
  separate_ = true;
  int k = 0;
  for (int pos = run.first; pos < run.end;) {
    const Item it = ItemAt(pos);
    pos = it.end;
    if (it.combining) {
      // The marks wait for the next cell, even one in the next run, and a cursor on them lands
      // there. separate_ is not touched, so the letters around a mark still join.
      if (marksFrom_ < 0) marksFrom_ = it.pos;
      ++addedSpaces_;
      continue;
    }
    if (it.noCell) continue;
    // A reversed run of three cells at column 4 fills columns 6, 5 and 4.
    const int col = reversed ? column + run.count - 1 - k : column + k;
    ++k;
    WriteItem(it, run, col, reversed);
  }
}

void LineLayout::WriteItem(const Item& it, const Run& run, int col, bool reversed) {
  const int from = marksFrom_ >= 0 ? marksFrom_ : it.pos;
  marksFrom_ = -1;
  // An item answers for the units from its first pending mark to its end: in "&File" indexes 0 and
  // 1 both give column 0. The column is noted before clipping and can lie outside the cells.
  if (!cursorSettled_ && cursorIndex_ >= from && cursorIndex_ < it.end) {
    cursorColumn_ = col;
    cursorSettled_ = true;
  }
  const uint8_t attr = uint8_t(it.hot ? attr_ >> kHotKeyAttrShift : attr_);
  char16_t u = Raw(it.unitPos);
  const auto original = uint8_t(u);
  uint8_t ch;
  if (it.lamAlef) {
    ++addedSpaces_;
    separate_ = true;
    ch = CharByte(kLamAlef, kLamAlef, original);
  } else {
    if (u == '\t' || u == (wide_ ? kNbsp : NbspByte())) u = ' ';
    if (u < kFirstPrintable || u == kByteOrderMark || (u >= kSurrogateFirst && u <= kSurrogateLast)) u = '.';
    if (reversed) u = MirrorBracket(u);
    if (u < kAsciiEnd) {
      separate_ = true;
      ch = uint8_t(u);
    } else {
      if (!wide_ && convertToScreen_) OemToWideN(reinterpret_cast<const char*>(bytes_ + it.unitPos), &u, 1, 1);
      const char16_t unshaped = NormaliseArabic(u);
      char16_t shaped = unshaped;
      if (!ViewTranslit && unshaped >= kShapedFirst && unshaped <= kShapedLast) {
        const char16_t next = NextUnit(it);
        // A letter is last at the end of its run or before a unit outside 0621h to 06EFh. For beh
        // beh the first letter gets the initial form FE91h and the second the final form FE90h.
        const bool last = it.end >= run.end || next < kJoiningFirst || next > kShapedLast;
        shaped = ShapeArabic(unshaped, last, &separate_);
      } else {
        separate_ = true;
      }
      ch = CharByte(shaped, unshaped, original);
    }
  }
  if (cells_ && col >= 0 && col < maxCells_) PutCell(cells_[col], ch, attr, attr_ & kAttrKeepBackground);
}

uint8_t LineLayout::CharByte(char16_t shaped, char16_t unshaped, uint8_t original) const {
  char b = '_';
  if (convertToScreen_ && !ViewTranslit) {
    WideToCodepageBytes(&shaped, &b, 1, '_', true, ScreenCodepage, 1);
    // A page without the joined form gets a second try with the plain letter. A lam-alef passes
    // the same unit twice, so it has no such fallback.
    if (b == '_' && shaped != unshaped) WideToCodepageBytes(&unshaped, &b, 1, '_', true, ScreenCodepage, 1);
    return uint8_t(b);
  }
  if (wide_) {
    if (ViewTranslit) {
      char16_t t = shaped;
      TranslitWide(&t, 1, u'.');
      return uint8_t(t);
    }
    WideToCodepageBytesN(&shaped, &b, 1, '_', 1);
    return uint8_t(b);
  }
  return ViewTranslit ? uint8_t(ControlCharDisplay(original)) : original;
}

void LineLayout::Lay(int* cursor, int skip) {
  cursorIndex_ = cursor ? *cursor : -1;
  // Starting below zero lets skipped cells be laid out like the others: with skip 2, the c of
  // "abcdef" lands at column 0.
  int column = -skip;
  int pos = 0;
  Run last{0, 0, 0, rtlDir_};
  bool any = false;
  while (pos < length_ && column < maxCells_) {
    const Run run = Measure(pos);
    Write(run, column);
    last = run;
    any = true;
    column += run.count;
    pos = run.end;
  }
  if (cursor) {
    if (cursorSettled_) {
      *cursor = cursorColumn_;
    } else if (cursorIndex_ == pos) {
      // After a reversed run the end of the text lies to its left: three Hebrew letters from
      // column 0 give -1, while "abc" gives 3.
      const int start = column - last.count;
      *cursor = !any || last.dir == rtlDir_ ? column : start - 1;
    } else {
      *cursor = kCursorNotFound;
    }
  }
  if (!cells_) return;
  // A combining mark or a lam-alef leaves the line one cell short of its units, and a space makes
  // up for it in the attribute of the cell to its left. Columns below 0 use up their share
  // unwritten.
  for (; addedSpaces_ > 0 && column < maxCells_; --addedSpaces_, ++column) {
    if (column < 0) continue;
    const uint8_t left = column > 0 ? cells_[column - 1].attr : uint8_t(attr_);
    cells_[column] = {' ', left};
  }
}

}  // namespace

void TextLayoutLine(Cell* cells, const void* text, int length, int* cursor, unsigned flags, uint32_t attr,
                    int maxCells, int skip) {
  if (!text || length == 0) {
    if (cursor) *cursor = 0;
    return;
  }
  LineLayout layout(cells, text, length, flags, attr, maxCells);
  if (layout.length() == 0) {
    if (cursor) *cursor = 0;
    return;
  }
  layout.Lay(cursor, skip);
}

void CellBufWriteText(Cell* cells, TextArg text, int length, bool* wide, uint32_t attr, int maxCells) {
  const void* p = TextResolve(text, wide);
  if (!p) return;
  if (TextArgIsId(text)) length = -1;
  TextLayoutLine(cells, p, length, nullptr, *wide ? kLayoutWide : 0, attr, maxCells, 0);
}

void CellBufFillChar(Cell* cells, uint8_t ch, uint32_t attr, int count) {
  if (count > kLineMaxCells) count = kLineMaxCells;
  for (int i = 0; i < count; ++i) PutCell(cells[i], ch, uint8_t(attr), attr & kAttrKeepBackground);
}

void CellBufWriteChars(Cell* cells, const uint8_t* bytes, uint32_t attr, int count) {
  if (count > kLineMaxCells) count = kLineMaxCells;
  for (int i = 0; i < count; ++i) PutCell(cells[i], bytes[i], uint8_t(attr), attr & kAttrKeepBackground);
}

bool IsWordChar(char16_t u) {
  // The hyphen counts, so the first of two hyphens is no separator. Letters outside ASCII do not,
  // so a hyphen before a Hebrew letter is one.
  return IsDigit(u) || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '-';
}

}  // namespace zova
