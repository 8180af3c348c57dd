#include "scan/raw/raw_type_edit.h"

#include <algorithm>
#include <cstddef>

#include "scan/raw/raw_sig_file.h"
#include "scan/raw/raw_type_rows.h"

namespace zova {
namespace {

constexpr int32_t kSuffixMax = 99;
constexpr size_t kSuffixFrom = 60;

RawFileType& Entry(RawTypeList& list, int32_t type) { return list.table->types[size_t(type)]; }

int32_t RowOf(const RawTypeList& list, int32_t type) {
  const auto at = std::find(list.order.begin(), list.order.end(), uint16_t(type));
  return at == list.order.end() ? -1 : int32_t(at - list.order.begin());
}

std::vector<RawEditRow> RowsOf(const RawTypeList& list, int32_t type) {
  std::vector<RawEditRow> rows;
  for (const RawSignature& s : list.signatures)
    if (s.type == type) rows.push_back({s.cond, SigToText(s), s.offMin, s.offMax});
  return rows;
}

// The title a type is stored under: the extensions up to the first ',' or
// ';' when it has none, without trailing dots.
std::string TitleOf(const RawTypeEdit& edit) {
  std::string title = edit.title;
  if (title.empty() && !edit.header) title = edit.extensions.substr(0, edit.extensions.find_first_of(",;"));
  while (!title.empty() && title.back() == '.') title.pop_back();
  return title.substr(0, kRawNameMax);
}

// A name no other entry has (letter case ignored): a number of at most two
// digits at its end; empty when none is free.
std::string UniqueName(const RawTypeList& list, const std::string& base, int32_t type) {
  const auto taken = [&](const std::string& name) {
    const int32_t t = RawTypeFind(list, name);
    return t >= 0 && t != type;
  };
  if (!taken(base)) return base;
  for (int32_t n = 1; n <= kSuffixMax; ++n) {
    const std::string number = std::to_string(n);
    const std::string name = (base.size() > kSuffixFrom ? base.substr(0, kSuffixFrom) : base) + number;
    if (!taken(name)) return name;
  }
  return {};
}

// The rows as signatures of the type, up to the first without bytes; false
// with the row's index when one breaks the limits.
bool SignaturesOf(const std::vector<RawEditRow>& rows, int32_t type, std::vector<RawSignature>& out, int32_t& bad) {
  for (size_t i = 0; i < rows.size(); ++i) {
    RawSignature s;
    if (rows[i].text.size() > size_t(kRawEditTextMax) || !SigFromText(s, rows[i].text.c_str())) break;
    if (!RawSigBoundsValid(rows[i].offMin, rows[i].offMax, s.length())) {
      bad = int32_t(i);
      return false;
    }
    s.type = uint16_t(type);
    s.cond = out.empty() ? RawSigCond::kOr : rows[i].cond;
    s.offMin = rows[i].offMin;
    s.offMax = rows[i].offMax;
    out.push_back(std::move(s));
  }
  return true;
}

void ReplaceSignatures(RawTypeList& list, int32_t type, std::vector<RawSignature>& signatures) {
  RawSigDeleteType(list, type);
  for (RawSignature& s : signatures) list.signatures.push_back(std::move(s));
}

// The header a type goes under: the named one, found or made; a name that
// belongs to a file type gets a number; "Other" when none can be had.
int32_t CategoryOf(RawTypeList& list, const std::string& name) {
  if (name.empty()) return kRawGroupOther;
  for (int32_t n = 0; n <= kSuffixMax; ++n) {
    const std::string candidate = n == 0 ? name : name.substr(0, kSuffixFrom) + std::to_string(n);
    bool found = false;
    const int32_t t = RawTypeFindOrAdd(list, candidate, true, &found);
    if (t == 0) return kRawGroupOther;
    if (Entry(list, t).isGroup) return t;
  }
  return kRawGroupOther;
}

}  // namespace

int32_t RawTypeEditNew(RawTypeList& list) {
  RawTypeTable& table = *list.table;
  const int32_t made = std::max(table.typeCount, kRawFirstUserType);
  if (made >= kRawTypeSlots - 1) return 0;
  RawFileType& t = table.types[size_t(made)];
  t = RawFileType();
  t.noFsCalc = t.notReliable = t.noEndSize = true;
  table.typeCount = made + 1;
  return made;
}

RawTypeEdit RawTypeEditLoad(const RawTypeList& list, int32_t type) {
  RawTypeEdit edit;
  const RawFileType& e = list.table->types[size_t(type)];
  edit.type = type;
  edit.builtin = type < kRawFirstUserType;
  edit.header = e.isGroup;
  edit.title = e.name;
  edit.extensions = !e.extList.empty()    ? e.extList
                    : !e.altExt.empty()   ? e.altExt
                    : !e.extraExt.empty() ? e.extraExt
                    : edit.builtin        ? e.name
                                          : std::string();
  edit.reliable = !e.notReliable;
  edit.textFile = e.textFile;
  edit.denseData = e.denseData;
  edit.container = e.container;
  edit.fsCalc = !e.noFsCalc;
  edit.minSize = e.minSize;
  edit.maxSize = e.maxSize;
  edit.sizeLimits = e.minSize != 0 || e.maxSize != 0;
  const int32_t row = RowOf(list, type);
  for (int32_t r = row - 1; r >= 0; --r)
    if (list.table->types[list.order[size_t(r)]].isGroup) {
      edit.category = list.table->types[list.order[size_t(r)]].name;
      break;
    }
  if (edit.header) return edit;
  edit.rows = RowsOf(list, type);
  if (edit.builtin) {
    if (edit.rows.size() > 1) edit.rows.resize(1);
    if (edit.rows.empty()) edit.rows.push_back({RawSigCond::kOr, kRawBuiltinSignatureText, 0, 0});
  } else if (e.endType > 0 && e.endType < kRawTypeSlots) {
    edit.eofRows = RowsOf(list, e.endType);
  }
  if (edit.rows.empty()) edit.rows.push_back({});
  if (int32_t(edit.rows.size() + edit.eofRows.size()) > kRawEditRowsMax)
    edit.eofRows.resize(size_t(std::max<int32_t>(0, kRawEditRowsMax - int32_t(edit.rows.size()))));
  return edit;
}

bool RawEditCollectRows(RawTypeEdit& edit, const std::vector<RawRowPick>& picks,
                        const std::vector<RawRowPick>& eofPicks) {
  struct Row {
    RawEditRow row;
    bool eof = false;
    bool insert = false;
  };
  std::vector<Row> all;
  bool changed = false;
  const auto take = [&](const std::vector<RawEditRow>& rows, const std::vector<RawRowPick>& chosen, bool eof) {
    for (size_t i = 0; i < rows.size(); ++i) {
      Row r{rows[i], eof, false};
      const RawRowPick pick = i < chosen.size() ? chosen[i] : RawRowPick::kOr;
      if (pick == RawRowPick::kRemove) {
        changed |= !r.row.text.empty();
        r.row.text.clear();
      } else if (pick == RawRowPick::kInsert) {
        r.insert = true;
        r.row.cond = RawSigCond::kOr;
      } else if (i > 0) {
        r.row.cond = pick == RawRowPick::kAnd ? RawSigCond::kAnd
                     : pick == RawRowPick::kAndNot ? RawSigCond::kAndNot
                                                   : RawSigCond::kOr;
      }
      all.push_back(std::move(r));
    }
  };
  take(edit.rows, picks, false);
  take(edit.eofRows, eofPicks, true);
  for (size_t i = all.size(); i-- > 0;) {
    const auto fileRows = std::count_if(all.begin(), all.end(), [](const Row& r) { return !r.eof; });
    if (all[i].row.text.empty() && (all[i].eof || fileRows > 1)) {
      all.erase(all.begin() + std::ptrdiff_t(i));
      changed = true;
    } else if (all[i].insert && !all[i].row.text.empty() && all.size() < size_t(kRawEditRowsMax)) {
      all.insert(all.begin() + std::ptrdiff_t(i), Row{RawEditRow{}, all[i].eof, false});
      changed = true;
    }
  }
  edit.rows.clear();
  edit.eofRows.clear();
  for (Row& r : all) (r.eof ? edit.eofRows : edit.rows).push_back(std::move(r.row));
  return changed;
}

bool RawEditCanAddRow(const RawTypeList& list, const RawTypeEdit& edit) {
  const size_t rows = edit.rows.size() + edit.eofRows.size();
  return !edit.builtin && !edit.header && rows < size_t(kRawEditRowsMax) &&
         list.signatures.size() + rows < size_t(kRawMaxSignatures);
}

RawEditResult RawTypeEditStore(RawTypeList& list, const RawTypeEdit& edit) {
  RawEditResult r;
  if (edit.type < kRawFirstType || edit.type >= kRawTypeSlots) {
    r.refused = RawEditRefusal::kTableFull;
    return r;
  }
  if (edit.sizeLimits && edit.maxSize > 0 && edit.maxSize < edit.minSize) {
    r.refused = RawEditRefusal::kLimits;
    return r;
  }
  RawFileType& e = Entry(list, edit.type);
  const bool user = !edit.builtin;
  std::string name = e.name;
  std::vector<RawSignature> signatures, eof;
  if (user) {
    const std::string title = TitleOf(edit);
    name = title.empty() ? title : UniqueName(list, title, edit.type);
    if (name.empty() || !RawNameWritable(name)) {
      r.refused = RawEditRefusal::kNoTitle;
      return r;
    }
    int32_t bad = -1;
    if (!SignaturesOf(edit.rows, edit.type, signatures, bad) || !SignaturesOf(edit.eofRows, 0, eof, bad)) {
      r.refused = RawEditRefusal::kBadSignature;
      r.badRow = bad;
      return r;
    }
    size_t others = 0;
    for (const RawSignature& s : list.signatures)
      others += s.type != edit.type && (e.endType == 0 || s.type != e.endType);
    if (others + signatures.size() + eof.size() > size_t(kRawMaxSignatures)) {
      r.refused = RawEditRefusal::kTableFull;
      return r;
    }
  }
  e.notReliable = !edit.reliable;
  e.textFile = edit.textFile;
  e.denseData = edit.denseData;
  e.container = edit.container;
  e.noFsCalc = !edit.fsCalc;
  e.minSize = edit.sizeLimits ? edit.minSize : 0;
  e.maxSize = edit.sizeLimits ? edit.maxSize : 0;
  if (user) {
    e.name = name;
    const bool header = signatures.empty();
    if (header) {
      e.isGroup = e.disabled = true;
    } else if (e.isGroup) {
      e.isGroup = e.disabled = false;
    }
    if (!header) list.edited[size_t(edit.type)] = true;
    ReplaceSignatures(list, edit.type, signatures);
    if (!header && !eof.empty() && e.endType == 0) {
      const int32_t end = RawTypeEditNew(list);
      if (end != 0) {
        RawFileType& m = Entry(list, end);
        m.endMarkerType = true;
        m.name = name.substr(0, kRawNameMax - 1) + ".";
        Entry(list, edit.type).endType = end;
      }
    }
    const int32_t end = Entry(list, edit.type).endType;
    if (end > 0 && end < kRawTypeSlots) {
      for (RawSignature& s : eof) s.type = uint16_t(end);
      ReplaceSignatures(list, end, eof);
    }
    RawFileType& stored = Entry(list, edit.type);
    stored.extList = header ? std::string() : RawExtListNormalize(edit.extensions.substr(0, kRawEditExtMax));
  }
  const bool header = Entry(list, edit.type).isGroup;
  const int32_t group =
      header ? (edit.category.empty() ? -1 : RawTypeFind(list, edit.category)) : CategoryOf(list, edit.category);
  FileTypesRows rows(list);
  const int32_t row = RowOf(list, edit.type);
  if (row >= 0)
    r.row = rows.MoveRow(row, group, edit.type);
  else
    r.row = header ? RawSortInsert(list, edit.type, edit.type) : RawSortInsert(list, group, edit.type);
  return r;
}

}  // namespace zova
