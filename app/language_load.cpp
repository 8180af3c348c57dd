/*
 * Fills LanguageRecords from language files or the built-in English text, in two stages.
 * Registering a file reads its header ids and adds a record to the table of Languages(); loading
 * by index reads a registered record's texts in full. In both, LoadInto cuts the input into
 * logical lines, TakeLine stores the accepted ones in the record's slots, and the version is
 * tested before a full load goes on to the signature, format and About checks. The built-in text
 * must be loaded first: it becomes record 0 and the measure for the format checks. A refused load
 * releases the texts it read.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "app/language.h"
#include "app/language_record.h"
#include "base/codepage.h"
#include "base/digest.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/format_settings.h"
#include "base/mem.h"
#include "base/message_ids.h"
#include "base/parse.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/utf.h"

namespace zova {
namespace {

// TakeLine ends a registering read at this id, so header entries standing behind a line with this
// id or a higher one are not seen until the full load.
constexpr uint32_t kLangHeaderEnd = 859;  // registering stops here
// CheckFormatTexts passes over missing texts from this id on, unless the file's flags entry
// contains the value 4.
constexpr uint32_t kLangMissingCheckFrom = 3570;
constexpr uint8_t kFlagCheckLateIds = 4;
constexpr int32_t kMinLngVer = 3080000;
constexpr int32_t kMaxLngVerMin = 4010000;
constexpr int kMaxIdDigits = 10;
constexpr int kLinePreviewChars = 63;
constexpr int kMessageUnits = 1024;
constexpr int kSignatureUnits = 255;
constexpr int kLanguagePathUnits = 259;
constexpr uint32_t kMaxLanguageFileBytes = 16u << 20;
constexpr char kAboutCheckConstant[4] = {'Z', 'o', 'v', 'a'};
constexpr uint8_t kAboutUnverified = 0x02;
constexpr uint8_t kAboutMismatch = 0x01;
constexpr char kPartSeparator = 0x01;

struct DroppedRange {
  uint32_t first, last;
};
// Texts an unverified file may not replace unless it enables the id option.
constexpr DroppedRange kUnverifiedDropped[] = {{2201, 2212}, {2220, 2223}, {869, 873}};

struct LoadJob {
  LanguageRecord* record = nullptr;
  bool builtin = false;
  bool headerOnly = false;
  // Cleared when the user answers a message that can be silenced with anything but OK; missing
  // texts are then no longer checked either.
  bool messagesOn = true;
  std::u16string name;  // the file name for messages
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One physical line and the position behind its break (CR, LF, CR LF, LF CR).
bool NextPhysicalLine(std::string_view text, size_t& position, std::string_view& line) {
  if (position >= text.size()) return false;
  size_t end = position;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  line = text.substr(position, end - position);
  if (end < text.size()) {
    // Only the opposite character joins the break: CR LF is one break, LF LF is two, so an empty
    // line still counts in the line numbers.
    const char other = text[end] == '\r' ? '\n' : '\r';
    end += end + 1 < text.size() && text[end + 1] == other ? 2 : 1;
  }
  position = end;
  return true;
}

// The content of a line: leading blanks gone, a ";" comment and trailing
// blanks cut.
std::string_view LineContent(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  line.remove_prefix(start);
  for (size_t i = 0; i < line.size(); ++i) {
    // A semicolon inside a word stays: "a;b" is kept whole, "a ;b" becomes "a".
    if (line[i] == ';' && (i == 0 || IsBlank(line[i - 1]))) {
      line = line.substr(0, i);
      break;
    }
  }
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// One logical line: a content ending in an odd number of backslashes goes
// on with the next line. *lineNumber gets the number of its first line.
bool NextLanguageLine(std::string_view text, size_t& position, int& lines, int* lineNumber, std::string& out) {
  out.clear();
  std::string_view line;
  if (!NextPhysicalLine(text, position, line)) return false;
  *lineNumber = ++lines;
  for (;;) {
    std::string_view content = LineContent(line);
    size_t slashes = 0;
    while (slashes < content.size() && content[content.size() - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) {
      out.append(content);
      return true;
    }
    // Blanks before the backslash are kept, while the next line loses its leading ones: "one \"
    // followed by "   two" gives "one two".
    out.append(content.substr(0, content.size() - 1));
    if (!NextPhysicalLine(text, position, line)) return true;
    ++lines;
  }
}

// A line as the messages show it: UTF-8, cut to its first characters.
std::u16string Preview(const std::string& line) {
  std::u16string out(size_t(kLinePreviewChars), u'\0');
  out.resize(size_t(Utf8ToWideN(line.c_str(), out.data(), int(line.size()), kLinePreviewChars)));
  return out;
}

void Show(LoadJob& job, const char* format, const ArgRecord& args, bool canSilence) {
  if (!job.messagesOn) return;
  char16_t text[kMessageUnits];
  FormatWide(text, format, args, kMessageUnits - 1);
  if (LanguageMessage(text, kButtonsOk) != kAnswerOk && canSilence) job.messagesOn = false;
}

int HexValue(char c) { return HexDigitValue(c); }

// Data entries: "\\", "\n", "\t", "\x" with 1-3 hex digits one byte, with
// 4 or more (or "\u") a 16-bit little-endian value, "\" and decimal digits
// one byte; any other backslash stays.
std::string DecodeDataEntry(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[i + 1];
    if (c == '\\' || c == 'n' || c == 't') {
      // The "\n" escape stores CR, not LF.
      out.push_back(c == '\\' ? '\\' : c == 'n' ? '\r' : '\t');
      ++i;
    } else if ((c == 'x' || c == 'u') && i + 2 < text.size() && HexValue(text[i + 2]) >= 0) {
      uint32_t value = 0;
      size_t digits = 0;
      while (i + 2 + digits < text.size() && HexValue(text[i + 2 + digits]) >= 0) {
        value = value * 16 + uint32_t(HexValue(text[i + 2 + digits]));
        ++digits;
      }
      out.push_back(char(value));
      if (c == 'u' || digits >= 4) out.push_back(char(value >> 8));
      // Stops on the last digit, as the loop adds one more: for "\x41" the index moves by 3, from
      // the backslash to the "1".
      i += 1 + digits;
    } else if (c >= '0' && c <= '9') {
      uint32_t value = 0;
      size_t digits = 0;
      while (i + 1 + digits < text.size() && text[i + 1 + digits] >= '0' && text[i + 1 + digits] <= '9') {
        value = value * 10 + uint32_t(text[i + 1 + digits] - '0');
        ++digits;
      }
      out.push_back(char(value));
      i += digits;
    } else {
      out.push_back('\\');
    }
  }
  return out;
}

char* CopyText(std::string_view text) {
  // The extra zero byte makes plain texts C strings; data entries may contain zero bytes
  // themselves, so their size is kept in dataLengths.
  char* copy = static_cast<char*>(MemAlloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

void SetText(LanguageRecord& r, uint32_t id, std::string_view text) {
  void*& slot = r.texts[MsgSlot(id)];
  // The old text is freed before the new one is copied, so the argument must not point into the
  // slot being replaced.
  MemFreeAndNil(slot);
  slot = CopyText(text);
  if (IsDataEntry(id)) r.dataLengths[id - kLangDataFirst] = slot ? int32_t(text.size()) : 0;
}

// Reads the digits at the start of an entry and ignores what follows. A missing entry, one without
// a leading digit and a number above INT32_MAX give -1; the loop stops at the first value beyond
// that limit, long before 64 bits overflow.
int32_t LeadingNumber(const LanguageRecord& r, uint32_t id) {
  const char* text = static_cast<const char*>(r.texts[MsgSlot(id)]);
  if (!text || *text < '0' || *text > '9') return -1;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9' && value <= INT32_MAX; ++text) value = value * 10 + (*text - '0');
  return value > INT32_MAX ? -1 : int32_t(value);
}

// SHA-1 over the text and the four constant bytes; the first four digest bytes, read as a
// little-endian number, are what ApplyTrust compares with entries 945 and 946.
uint32_t AboutCheckValue(const char* text) {
  HashContext ctx;
  Sha1Init(ctx);
  Sha1Update(ctx, text, std::strlen(text));
  Sha1Update(ctx, kAboutCheckConstant, sizeof kAboutCheckConstant);
  Sha1Final(ctx);
  return LoadLe32(HashDigest(ctx));
}

// Stores one logical line; false ends the reading (the header is complete).
bool TakeLine(LoadJob& job, const std::string& line, int lineNumber, uint32_t& previousId,
              uint32_t& aboutCheck) {
  if (line.empty() || line[0] == '[') return true;
  LanguageRecord& r = *job.record;
  size_t digits = 0;
  uint64_t number = 0;
  while (digits < line.size() && digits < size_t(kMaxIdDigits) && line[digits] >= '0' && line[digits] <= '9')
    number = number * 10 + uint64_t(line[digits++] - '0');
  // Files may number the header from 98 to 256 instead of 838 to 996: "100=" becomes id 840, the
  // version, and "110=" id 850, the flags.
  if (number >= kLangFileShiftFirst && number <= kLangFileShiftLast) number += kLangIdShift;
  if (digits == 0 || digits >= line.size() || line[digits] != '=' || number < kLangIdFirst || number > kLangIdLast) {
    ArgRecord args;
    const std::u16string preview = Preview(line);
    args.ptr(job.name.c_str()).i32(lineNumber).i32(int32_t(previousId)).ptr(preview.c_str());
    Show(job, "Language file \"%s\"\rline %l (next to %l=) format error:\r==\r%s...", args, true);
    return true;
  }
  const uint32_t id = uint32_t(number);
  if (job.headerOnly && id >= kLangHeaderEnd) return false;
  previousId = FileMsgId(id);
  // The first definition of an id wins. This needs empty slots at the start, which is why Load
  // releases an existing record's texts before reading.
  if (r.texts[MsgSlot(id)]) {
    ArgRecord args;
    args.ptr(job.name.c_str()).i32(lineNumber).i32(int32_t(FileMsgId(id)));
    Show(job, "Language file \"%s\" line %l error.\rString %l= already defined.", args, true);
    return true;
  }
  std::string_view text = std::string_view(line).substr(digits + 1);
  if (IsDataEntry(id)) {
    SetText(r, id, DecodeDataEntry(text));
  } else if (MsgIdDisplay && id >= kLangFormatFirst && !job.builtin) {
    // Keeps the "id=" in front, so the number is shown with the text.
    SetText(r, id, line);
  } else {
    SetText(r, id, text);
  }
  if (id == kLangIdOption && LeadingNumber(r, id) > 0) MsgIdDisplayAllowed = true;
  if (id == kLangTextCodepage) r.textCodepage = text.empty() ? -1 : CodepageIndexOf(std::string(text).c_str());
  if (id == kLangFlags) {
    int32_t flags = 0;
    if (ParseFormatted(std::string(text).c_str(), "%l", &flags, sizeof flags, false) == 0) r.flags = uint8_t(flags);
  }
  // The value goes back through LoadInto to ApplyTrust.
  if (id == kMsgAboutText) aboutCheck = AboutCheckValue(std::string(text).c_str());
  return true;
}

// Built-in entries from 996 on hold the texts of the following ids too.
void SplitBuiltinParts(LanguageRecord& r) {
  // Hands the parts to the ids that follow: if 997 holds A, B and C with separators between them,
  // 997 keeps A, 998 gets B and 999 gets C. An id that already has a text keeps it and its part is
  // skipped; parts beyond kLangIdLast are dropped.
  for (uint32_t id = kMsgAboutText; id <= kLangIdLast; ++id) {
    char* text = static_cast<char*>(r.texts[MsgSlot(id)]);
    if (!text || !std::strchr(text, kPartSeparator)) continue;
    std::string_view rest(text);
    const size_t first = rest.find(kPartSeparator);
    std::string_view parts = rest.substr(first + 1);
    text[first] = 0;
    std::string copy(parts);
    std::string_view remaining(copy);
    for (uint32_t next = id + 1; next <= kLangIdLast; ++next) {
      const size_t cut = remaining.find(kPartSeparator);
      if (!r.texts[MsgSlot(next)]) SetText(r, next, remaining.substr(0, cut));
      if (cut == std::string_view::npos) break;
      remaining.remove_prefix(cut + 1);
    }
  }
}

void MarkFormatTexts(const LanguageRecord& r) {
  // The English texts decide which ids are marked as format texts. SplitBuiltinParts must have
  // run, or ids whose text is still inside an earlier entry would be left unmarked.
  LanguageTable& t = Languages();
  for (uint32_t id = kLangFormatFirst; id <= kLangIdLast; ++id) {
    const char* text = static_cast<const char*>(r.texts[MsgSlot(id)]);
    t.formatTexts.set(id - kLangFormatFirst, text && IsFormatText(id, text));
  }
}

bool VersionAccepted(LoadJob& job, const char16_t* path) {
  const int32_t version = LeadingNumber(*job.record, kLangVersion);
  const int32_t minimum = LeadingNumber(*job.record, kLangVersionMin);
  // Without entry 839 the version itself is held against the upper limit; a malformed 839 gives -1
  // and refuses the file. Version 4050000 passes with a minimum of 4000000 but not without one, as
  // 4050000 is above 4010000.
  const int32_t needed = job.record->texts[MsgSlot(kLangVersionMin)] ? minimum : version;
  if (version >= kMinLngVer && needed >= 0 && needed <= kMaxLngVerMin) return true;
  ArgRecord args;
  args.ptr(path).i32(version).i32(minimum);
  job.messagesOn = true;  // a refusal is always told
  Show(job, "%s\rLNG_VER: %l.\rLNG_VERMIN: %l", args, false);
  return false;
}

void SignatureText(uint32_t id, const char* text, char16_t* out) {
  // The result is a short form to compare: "N/A" for a missing text, "%" and the signature for a
  // format text, a lone quote for the others, so two plain texts match whatever they say.
  if (!text) {
    WStrLCopy(out, u"N/A", kSignatureUnits);
  } else if (IsFormatTextId(id)) {
    out[0] = u'%';
    FormatSignatureWide(out + 1, text, kSignatureUnits - 1);
  } else {
    WStrLCopy(out, u"\"", kSignatureUnits);
  }
}

// Drops translated texts whose conversions differ from the English text's.
void CheckFormatTexts(LoadJob& job) {
  const LanguageRecord* builtin = Languages().builtin;
  if (!builtin) return;
  LanguageRecord& r = *job.record;
  // Changed for the comparison and put back behind the loop, so nothing may return from inside it.
  const uint8_t nbsp = NbspByte();
  SetNbspByte(0xA0);
  for (uint32_t id = kLangFormatFirst; id <= kLangIdLast; ++id) {
    const char* text = static_cast<const char*>(r.texts[MsgSlot(id)]);
    // A missing text has nothing to drop and matters only for the message: id 3000 can be reported
    // while messages are on, id 3600 needs the flag as well.
    if (!text && (!job.messagesOn || (id >= kLangMissingCheckFrom && !(r.flags & kFlagCheckLateIds)))) continue;
    char16_t mine[kSignatureUnits + 1], english[kSignatureUnits + 1];
    SignatureText(id, text, mine);
    SignatureText(id, static_cast<const char*>(builtin->texts[MsgSlot(id)]), english);
    // The added unit takes in the terminator, so a signature that is just the start of a longer
    // one does not match.
    if (std::char_traits<char16_t>::compare(mine, english, size_t(WStrLenMax(mine, kSignatureUnits) + 1)) == 0)
      continue;
    ArgRecord args;
    args.i32(int32_t(id)).ptr(job.name.c_str()).ptr(mine).ptr(english);
    Show(job, "Language file string %l= error:\r\r== %s ==\r%W\r\r== en ==\r%W", args, true);
    // Dropped even when the messages are silenced.
    MemFreeAndNil(r.texts[MsgSlot(id)]);
  }
  SetNbspByte(nbsp);
}

void ApplyTrust(LanguageRecord& r, bool verified, uint32_t aboutCheck) {
  const char unverified[] = {char(kAboutUnverified), 0};
  const char mismatch[] = {char(kAboutMismatch), 0};
  if (!verified) {
    SetText(r, kMsgAboutText, unverified);
    if (LeadingNumber(r, kLangIdOption) <= 0) {
      for (const DroppedRange& range : kUnverifiedDropped)
        for (uint32_t id = range.first; id <= range.last; ++id) MemFreeAndNil(r.texts[MsgSlot(id)]);
    }
    return;
  }
  if (!r.texts[MsgSlot(kMsgAboutText)]) return;
  int lengthA = 0, lengthB = 0;
  const auto* a = static_cast<const uint8_t*>(r.texts[MsgSlot(kLangAboutCheckA)]);
  const auto* b = static_cast<const uint8_t*>(r.texts[MsgSlot(kLangAboutCheckB)]);
  lengthA = a ? r.dataLengths[kLangAboutCheckA - kLangDataFirst] : 0;
  lengthB = b ? r.dataLengths[kLangAboutCheckB - kLangDataFirst] : 0;
  // Either entry may carry the matching value; one shorter than four bytes is passed over, because
  // LoadLe32 reads four.
  const bool matches = (lengthA >= 4 && LoadLe32(a) == aboutCheck) || (lengthB >= 4 && LoadLe32(b) == aboutCheck);
  if (!matches) SetText(r, kMsgAboutText, mismatch);
}

bool ReadLanguageFile(const char16_t* path, std::string& out) {
  const int handle = DosOpenWide(path, kDosModeRead);
  if (handle == kDosNoHandle) return false;
  const int64_t size = DosFileSizeHandle(uint16_t(handle));
  bool ok = size >= 0 && size <= int64_t(kMaxLanguageFileBytes);
  if (ok) {
    out.assign(size_t(size), '\0');
    uint32_t got = 0;
    // A short read is a failure, so a partly read file is not parsed.
    ok = DosReadHandle(uint16_t(handle), out.data(), uint32_t(size), &got) && got == uint32_t(size);
  }
  DosCloseHandle(uint16_t(handle));
  // The text ends at the first zero byte; anything behind it is ignored.
  const size_t nul = out.find('\0');
  if (ok && nul != std::string::npos) out.resize(nul);
  return ok;
}

bool SamePath(const char16_t* a, const char16_t* b) {
  // An exact comparison, terminator included: paths that differ in case count as two files, and a
  // null path equals nothing.
  return a && b && std::char_traits<char16_t>::compare(a, b, size_t(WStrLenMax(a, kLanguagePathUnits) + 1)) == 0;
}

int FindRecord(const char16_t* path) {
  const LanguageTable& t = Languages();
  for (int i = 0; i < t.count; ++i)
    if (SamePath(t.records[i]->path, path)) return i;
  return -1;
}

// Reads the texts into the record and runs the checks; false when refused.
bool LoadInto(LoadJob& job, const char16_t* path, bool indexMode, bool confirm) {
  std::string file;
  if (job.builtin) {
    file = kBuiltinLanguageText;
  } else if (!ReadLanguageFile(path, file)) {
    return false;
  }
  job.name = WPathFileName(path);
  size_t position = 0;
  int lines = 0, lineNumber = 0;
  uint32_t previousId = 0, aboutCheck = 0;
  std::string line;
  while (NextLanguageLine(file, position, lines, &lineNumber, line)) {
    if (!TakeLine(job, line, lineNumber, previousId, aboutCheck)) break;
  }
  LanguageRecord& r = *job.record;
  if (job.builtin && indexMode) {
    SplitBuiltinParts(r);
    MarkFormatTexts(r);
  }
  if (!VersionAccepted(job, path)) return false;
  // A header read ends here, as it stopped before the signature entry 943.
  if (!indexMode || job.builtin) return true;
  // Must see the texts as they were read, before CheckFormatTexts and ApplyTrust change the
  // record.
  const bool verified = LanguageSignatureValid(r);
  if (!verified) {
    r.dataLengths[kLangSignature - kLangDataFirst] = 1;
    // The question is left out when the caller does not ask for it and the user has silenced this
    // load's messages. Any answer but Yes refuses the file.
    if (confirm || job.messagesOn) {
      const int answer = LanguageMessage(
          u"The selected language localizaion is not verified.\rDo you wish to continue anyway?", kButtonsYesNo);
      if (answer != kAnswerYes) return false;
    }
  }
  CheckFormatTexts(job);
  ApplyTrust(r, verified, aboutCheck);
  return true;
}

// Index mode loads the texts of a registered record, path mode registers a file by its header.
// Both return the record's index, or -1 on failure.
int Load(const char16_t* pathArg, int index, bool indexMode, bool confirm) {
  LanguageTable& t = Languages();
  const char16_t* path = pathArg;
  int existing = -1;
  if (indexMode) {
    if (index == 0) {
      if (t.builtin && t.builtin->loaded) return 0;
      path = kBuiltinLanguagePath;
      existing = t.count > 0 ? 0 : -1;
    } else {
      if (index < 0 || index >= t.count) return -1;
      existing = index;
      path = t.records[index]->path;
    }
  } else {
    // A path registered before gives its old index without reading the file again.
    existing = FindRecord(path);
    if (existing >= 0) return existing;
    if (t.count >= kMaxLanguages) return -1;
  }
  LanguageRecord* record = existing >= 0 ? t.records[existing] : new (std::nothrow) LanguageRecord();
  if (!record) return -1;
  // The record's path must stay, because in index mode the local path may point to it.
  if (existing >= 0) ReleaseLanguageTexts(*record, false);
  LoadJob job;
  job.record = record;
  job.builtin = SamePath(path, kBuiltinLanguagePath);
  job.headerOnly = !indexMode;
  if (!LoadInto(job, path, indexMode, confirm)) {
    // An existing record keeps its place and path, so the other indexes stay valid; a new one is
    // not in the table yet and is deleted.
    ReleaseLanguageTexts(*record, existing < 0);
    if (existing < 0) delete record;
    return -1;
  }
  if (existing < 0) {
    // The record joins the table only after a successful read. Its index is the count before the
    // increase, which keeps the records packed from 0.
    record->path = WStrDup(path);
    record->index = t.count;
    t.records[t.count++] = record;
  }
  record->loaded = indexMode;
  // The first full load of record 0 makes it the English reference and the current language; later
  // loads leave both pointers alone.
  if (record->index == 0 && indexMode && !t.builtin) {
    t.builtin = record;
    t.current = record;
  }
  return record->index;
}

}  // namespace

// Call this before registering files: if the table holds a record already, record 0 is taken for
// the built-in language.
int LoadBuiltinLanguage() { return Load(nullptr, 0, true, false); }

int LoadLanguageFile(const char16_t* path, bool confirmUnverified) {
  return path ? Load(path, 0, false, confirmUnverified) : -1;
}

int LoadLanguageIndex(int index, bool confirmUnverified) { return Load(nullptr, index, true, confirmUnverified); }

void ScanLanguageFiles(const char16_t* pattern) {
  constexpr uint16_t kAnyFile = kDosAttrReadOnly | kDosAttrHidden | kDosAttrSystem | kDosAttrArchive;
  FindData find;
  char16_t name[kLanguagePathUnits + 1];
  char16_t full[2 * kLanguagePathUnits + 2];
  // Length of the directory part with its separator, 8 for "C:\LANG\*.lng"; the names found are
  // appended to it.
  const int dirLength = int(WPathFileName(pattern) - pattern);
  for (bool more = FindFirstWide(&find, pattern, kAnyFile, name, kLanguagePathUnits); more;
       more = FindNextWide(&find, name, kLanguagePathUnits)) {
    WStrLCopy(full, pattern, dirLength);
    WStrLCopy(full + dirLength, name, kLanguagePathUnits);
    // The result is not looked at: a refused file is left out and the scan goes on. Scanning a
    // folder again adds no second record for a path.
    LoadLanguageFile(full, false);
  }
  FindCloseWide(&find);
}

}  // namespace zova
