/*
 * Writes the state of an NTFS scan as a text section of key lines and reads such a section back
 * into a new state. Saving sends long lists of numbers through the record codec and short ones
 * through quoted plain lists. Loading hands each line to a Loader, which picks a reader by the key
 * at its start; list readers may pull further lines into the same line buffer. Lines about a
 * fragment name it by its place in the table, so the fragment records have to come before them.
 * Loader::Finish settles what needs the whole section, and has to run once after the last line.
 */
#include "fs/ntfs/scan/ntfs_scan_log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/bits.h"
#include "base/dos_line.h"
#include "base/format.h"
#include "base/text_reader.h"
#include "device/device.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "fs/ntfs/scan/ntfs_scan_volumes.h"
#include "raid/definition.h"
#include "scan/key_record_list.h"
#include "scan/scan_log_codec.h"
#include "scan/scan_settings.h"
#include "scan/scan_table.h"
#include "scan/scan_track.h"
#include "scan/scan_state.h"
#include "scan/scan_word_list.h"

namespace zova {

namespace {

// The header of a saved section, equal to the first entry of kHeaders. A section saved here is
// therefore first taken as version 0x30001, until its scan_vorg= line puts the saved state's own
// version in place.
constexpr char kHeader[] = "[ntfsscan3.1]";
constexpr char kMarker[] = "!";
// Plain lists break once a line has 80 characters, and an entry is a piece of at most 255, so with
// the short keys used here their lines stay well below this limit.
constexpr int kLineBytes = 600;
constexpr int kPieceBytes = 256;
constexpr size_t kBreakAt = 80;
// The writer in NtfsScanWriteMftKeys and the reader in FragmentFrom use these values by position,
// v[0] to v[10]. A field added or moved in one has to be added or moved in the other, and this
// count with them.
constexpr int32_t kFragFields = 11;
constexpr int32_t kVolumeFields = 5;
constexpr int32_t kCalcFields = 13;  // "ntfsvolcalc=": the volume, its counts and ratings
constexpr int32_t kPlainListFields = 4;
// Shares the number of mftcheckmask= with the status bits. It lies outside 0x23F, so the reader
// can split them again: 0x103 gives the status bits 0x3 and an enabled filter.
constexpr uint32_t kFilterEnabledBit = 0x100;
constexpr uint32_t kFilterMaskBits = 0x23F;  // the status bits
constexpr size_t kDeviceTextMax = 1023;
// Fragment flags of "MFTRuns=".
constexpr int64_t kFlagChecked = 0x1, kFlagWalked = 0x2, kFlagThree = 0x4, kFlagDisabled = 0x8;
constexpr int64_t kPerMilleMax = 1000;
constexpr uint32_t kMaxRecordSize = 65536;
// The largest power of two a uint32_t holds, so a cluster size that passes SaneClusterSize fits
// the unsigned 32-bit fields it is stored in.
constexpr uint32_t kMaxClusterSize = 1u << 31;
// Beyond this a fragment's reach in bytes no longer fits a device offset.
constexpr int64_t kMaxClusterIndex = INT64_MAX / kMaxClusterSize - 1;
// The FILE record size of fragments whose log line gives none.
constexpr uint32_t kOldFormRecordBytes = 1024;

// Pairs a header with the version loading starts from, the major number in the high 16 bits and
// the minor in the low ones: 3.1 is 0x30001.
struct HeaderVersion {
  const char* header;
  uint32_t version;
};
// In the order they are tested: the longer header first.
constexpr HeaderVersion kHeaders[] = {
    {"[ntfsscan3.1]", 0x30001}, {"[ntfsscan]", 0x10000}, {"[ntfsscan2]", 0x20000}, {"[ntfsscan3]", 0x30000}};

// Makes one short piece of text in a fixed buffer. The limit handed on is one byte less than the
// buffer, and the string's length comes from the count returned, so this is for single values and
// entries, not for whole lists.
std::string Formatted(const char* format, const ArgRecord& args) {
  char text[kPieceBytes];
  const int n = FormatNarrow(text, format, args, kPieceBytes - 1);
  return std::string(text, size_t(n));
}

// The text is passed as the argument of "%s" and not as the format itself, so a percent sign in it
// is written as it stands.
bool WriteText(uint16_t handle, const std::string& text) {
  char buffer[kLineBytes + 8];
  return DosWriteFormattedLine(handle, "%s", ArgRecord().ptr(text.c_str()), kLineBytes, buffer);
}

// key"n; entries, each followed by ","; a backslash continues the list on
// the next line once a line reaches 80 characters.
bool WritePlainList(uint16_t handle, const std::string& key, const std::vector<std::string>& entries) {
  // The count goes first because the reader relies on it to know how many entries follow. The
  // entries 0x10 and 0x20 under INDX_ofs= give INDX_ofs="2;0x10,0x20,". An empty list still writes
  // its line, with the count 0.
  std::string line = key + "\"" + std::to_string(entries.size()) + ";";
  for (size_t i = 0; i < entries.size(); ++i) {
    line += entries[i] + ",";
    // There is no break after the last entry: PlainList looks for the backslash only in front of
    // an entry it still expects, and the closing quote belongs on the line of the last one.
    if (line.size() >= kBreakAt && i + 1 < entries.size()) {
      if (!WriteText(handle, line + "\\")) return false;
      line.clear();
    }
  }
  return WriteText(handle, line + "\"");
}

// Writes the lines that belong to single fragments, each keyed by the fragment's place in the
// table and not by its record number. They have to follow the fragment records, since the loader
// refuses a list for a place it has not read yet. A list without entries writes no line, and
// extraLists adds the directory lists and the raw file runs.
bool WriteFragmentLists(uint16_t handle, const MftFragTable& t, bool extraLists) {
  for (int32_t i = 0; i < t.Count(); ++i) {
    const MftFragment& f = t.frags[size_t(i)];
    ArgRecord index;
    index.i32(i);
    if (!f.gaps.empty()) {
      // The codec asks for record n by number; a number outside the list is answered with false
      // instead of reading past its end. The other sources in this file keep the same rule.
      const ScanLogRecordSource src = [&f](int64_t* v, int32_t n, int32_t) {
        if (n < 0 || size_t(n) >= f.gaps.size()) return false;
        v[0] = f.gaps[size_t(n)].index;
        v[1] = f.gaps[size_t(n)].length;
        return true;
      };
      if (!ScanLogWriteRecords(handle, "MFT_%l_g=", kMarker, src, 2, false, int32_t(f.gaps.size()), &index)) return false;
    }
    if (!f.extBases.empty()) {
      const ScanLogRecordSource src = [&f](int64_t* v, int32_t n, int32_t) {
        if (n < 0 || size_t(n) >= f.extBases.size()) return false;
        v[0] = f.extBases[size_t(n)].number;
        v[1] = f.extBases[size_t(n)].sequence;
        return true;
      };
      if (!ScanLogWriteRecords(handle, "MFT_%l_er=", kMarker, src, 2, false, int32_t(f.extBases.size()), &index))
        return false;
    }
    // With both clusters zero there is nothing to tell and the line is left out. When one is known
    // both are written, as the reader wants two numbers with a comma between them.
    if (f.mftCluster || f.mirrCluster) {
      ArgRecord args;
      args.i32(i).u64(uint64_t(f.mftCluster)).u64(uint64_t(f.mirrCluster));
      if (!WriteText(handle, Formatted("MFT_%l_c=%I,%I", args))) return false;
    }
    if (f.starts && f.starts->count > 0) {
      std::vector<std::string> rows;
      for (int32_t r = 0; r < f.starts->count; ++r) {
        ArgRecord args;
        // One entry is the start and its votes: the start 0x100000 with 3 votes becomes
        // 0x100000:3.
        args.u64(uint64_t(f.starts->rows[size_t(r)].key)).i32(f.starts->rows[size_t(r)].votes);
        rows.push_back(Formatted("0x%Ix:%l", args));
      }
      if (!WritePlainList(handle, Formatted("MFT_%l_s=", ArgRecord().i32(i)), rows)) return false;
      // Where each start's votes came from: two votes of $MFT or $MFTMirr
      // make a start sure.
      std::vector<std::string> sources;
      // These go on a line of their own after the _s= line. The loader finds the row for each
      // source by its key, so the rows must have been read before, and the same keys are written
      // on both lines.
      for (int32_t r = 0; r < f.starts->count; ++r) {
        ArgRecord args;
        args.u64(uint64_t(f.starts->rows[size_t(r)].key)).i32(f.starts->rows[size_t(r)].source);
        sources.push_back(Formatted("0x%Ix:%l", args));
      }
      if (!WritePlainList(handle, Formatted("MFT_%l_src=", ArgRecord().i32(i)), sources)) return false;
    }
    if (extraLists && !f.dirs.empty()) {
      const ScanLogRecordSource src = [&f](int64_t* v, int32_t n, int32_t) {
        if (n < 0 || size_t(n) >= f.dirs.size()) return false;
        v[0] = int64_t(f.dirs[size_t(n)]);
        return true;
      };
      if (!ScanLogWriteRecords(handle, "MFT_%l_i=", kMarker, src, 1, false, int32_t(f.dirs.size()), &index)) return false;
      // Entry n here belongs to entry n of the list above. The loader cuts this list to the length
      // of the other, so the two have to be written in the same order.
      const ScanLogRecordSource refs = [&f](int64_t* v, int32_t n, int32_t) {
        if (n < 0 || size_t(n) >= f.dirRefs.size()) return false;
        v[0] = f.dirRefs[size_t(n)].sequence;
        v[1] = f.dirRefs[size_t(n)].cluster;
        return true;
      };
      if (!ScanLogWriteRecords(handle, "MFT_%l_ic=", kMarker, refs, 2, false, int32_t(f.dirRefs.size()), &index))
        return false;
    }
    if (extraLists && f.rawFiles.count > 0 &&
        !ScanLogWriteRuns(handle, "MFT_%l_ct=", &index, f.rawFiles.records, f.rawFiles.count)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Writes the list settings, the fragments, their lists and the pseudo fragments, in that order,
// and stops at the first write that fails. NtfsScanSaveLog puts these keys inside a scan section;
// a Loader made for MFT runs reads them as well.
bool NtfsScanWriteMftKeys(uint16_t handle, const MftFragTable& t, bool extraLists) {
  const MftFragFilter& flt = t.filter;
  ArgRecord ofs, num;
  ofs.u64(uint64_t(flt.minPosition)).u64(uint64_t(flt.maxPosition));
  num.i32(flt.lowNumber).i32(flt.highNumber);
  if (!WriteText(handle, Formatted("mftsortcol=%l", ArgRecord().i32(flt.sortType))) ||
      !WriteText(handle, Formatted("mftsortrev=%l", ArgRecord().i32(flt.reverse ? 1 : 0))) ||
      !WriteText(handle, Formatted("mftcheckmask=0x%lx",
                                   ArgRecord().u32(flt.statusMask | (flt.enabled ? kFilterEnabledBit : 0)))) ||
      !WriteText(handle, Formatted("mftfiltminlen=%l", ArgRecord().i32(flt.minLength))) ||
      !WriteText(handle, Formatted("mftfiltmaxlen=%l", ArgRecord().i32(flt.maxLength))) ||
      !WriteText(handle, Formatted("mftfiltofs=0x%Ix-0x%Ix", ofs)) ||
      !WriteText(handle, Formatted("mftfiltnum=%l-%l", num)))
    return false;
  // Every fragment is written, also those unchecked or disabled, because the lists that follow and
  // ntfsbadclus= count places in the full table.
  const ScanLogRecordSource src = [&t](int64_t* v, int32_t n, int32_t) {
    if (n < 0 || n >= t.Count()) return false;
    const MftFragment& f = t.frags[size_t(n)];
    v[0] = f.position;
    v[1] = f.first;
    v[2] = f.count;
    v[3] = f.fileSize;
    v[4] = f.clusterSize;
    v[5] = f.indexSize;
    v[6] = f.coffs;
    v[7] = f.maxClus;
    v[8] = f.passed;
    v[9] = f.maxMftNums;
    // Four flags share the last number: a fragment that is checked and disabled, with the other
    // two clear, gives 0x1 | 0x8 = 9.
    v[10] = (f.checked ? kFlagChecked : 0) | (f.runsWalked ? kFlagWalked : 0) | (f.flag3 ? kFlagThree : 0) |
            (f.disabled ? kFlagDisabled : 0);
    return true;
  };
  // The loader knows both keys given here: records listed after MFTRuns=, and a line MFT_n= that
  // holds one fragment.
  if (!ScanLogWriteRecords(handle, "MFTRuns=", "MFT_%l=", src, kFragFields, false, t.Count(), nullptr)) return false;
  if (!WriteFragmentLists(handle, t, extraLists)) return false;
  if (t.pseudo.empty()) return true;
  const ScanLogRecordSource rest = [&t](int64_t* v, int32_t n, int32_t) {
    if (n < 0 || size_t(n) >= t.pseudo.size()) return false;
    v[0] = t.pseudo[size_t(n)].position;
    v[1] = t.pseudo[size_t(n)].count;
    v[2] = t.pseudo[size_t(n)].fileSize;
    return true;
  };
  return ScanLogWriteRecords(handle, "MFTrest=", kMarker, rest, 3, false, int32_t(t.pseudo.size()), nullptr);
}

// Compares no more than the header's own length, so text behind the closing bracket does not
// matter. The result 0 means that no header matched, so no entry of kHeaders may have the version
// 0.
uint32_t NtfsScanSectionVersion(const char* line) {
  if (!line) return 0;
  for (const HeaderVersion& h : kHeaders)
    if (std::strncmp(line, h.header, std::strlen(h.header)) == 0) return h.version;
  return 0;
}

bool IsNtfsScanSection(const char* line) { return NtfsScanSectionVersion(line) != 0; }

// Writes the section header together with the device it belongs to. A device with RAID members is
// described first, in a section of its own that an empty line closes, so that its lines do not end
// up in the scan section.
bool NtfsWriteHeaderWithDevice(uint16_t handle, DeviceObject* device, const char* header) {
  const bool composite = DevHasRaidMembers(device);
  if (composite) {
    if (!RaidInfoWriteDev(*device, nullptr, handle, "scan_dev=", kRaidSectionHeader, true)) return false;
    if (!DosWriteLine(handle, "", 0)) return false;
  }
  if (!DosWriteLine(handle, header, int(std::strlen(header)))) return false;
  // A plain device takes one line behind the header, where the loader finds scan_dev= among the
  // section's own lines. For a composite device this was done above, and without a device the
  // header stands alone.
  return !device || composite || RaidInfoWriteDevPlain(*device, nullptr, handle, "scan_dev=", true);
}

// What sized the volumes, which a loaded scan needs to size them the same:
// the boot sectors confirmed at starts, those seen in the data (a backup
// among them sizes a volume whose own is lost), the cluster counts that
// fragments' $BadClus records tell.
bool WriteSizeSources(uint16_t handle, const NtfsScanState& s) {
  // All three lists are written even when empty, so a loaded section replaces what the lists of
  // the state held, be it with nothing.
  std::vector<std::string> boots, seen, clusters;
  for (const NtfsBootFound& b : s.boots) {
    ArgRecord args;
    args.u64(uint64_t(b.start)).u32(b.clusterSize).u32(b.recordSize).u64(uint64_t(b.size));
    boots.push_back(Formatted("0x%Ix:0x%lx:0x%lx:0x%Ix", args));
  }
  for (const int64_t at : s.bootsSeen) seen.push_back(Formatted("0x%Ix", ArgRecord().u64(uint64_t(at))));
  // Only fragments with a cluster count get an entry, named by their place in the table: place 3
  // with 0x1000 clusters gives 3:0x1000.
  for (int32_t i = 0; i < s.table.Count(); ++i)
    if (const int64_t n = s.table.frags[size_t(i)].volumeClusters)
      clusters.push_back(Formatted("%l:0x%Ix", ArgRecord().i32(i).u64(uint64_t(n))));
  return WritePlainList(handle, "ntfsboots=", boots) && WritePlainList(handle, "ntfsbootsseen=", seen) &&
         WritePlainList(handle, "ntfsbadclus=", clusters);
}

// The figures the volume calculation gave its volumes: its candidates are
// not in the log, and the evaluation a loaded volume would get instead
// rates it otherwise.
bool WriteCalculatedFigures(uint16_t handle, const NtfsScanState& s) {
  // Holds the places of the calculated volumes, so that record i of the list can be led to its
  // volume while the others write nothing.
  std::vector<int32_t> calculated;
  for (size_t n = 0; n < s.volumes.vols.size(); ++n)
    if (NtfsVolCalculated(s.volumes.vols[n])) calculated.push_back(int32_t(n));
  if (calculated.empty()) return true;
  const ScanLogRecordSource src = [&s, &calculated](int64_t* v, int32_t i, int32_t) {
    if (i < 0 || size_t(i) >= calculated.size()) return false;
    const NtfsVolCandidate& c = s.volumes.vols[size_t(calculated[size_t(i)])];
    // The order is shared with CalculatedFigures and ApplyCalculatedFigures. Fields 0 to 2 name
    // the volume by start, cluster size and record size, 3 and 4 are counts, and 5 to 12 are the
    // ratings.
    const int64_t fields[kCalcFields] = {c.start,          c.clusterSize,     c.fileSize,         c.filesCount,
                                         c.checkCount,     c.startPermille,   c.startPermille2,   c.refPermille,
                                         c.plainRefPermille, c.extraRefPermille, c.foundPermille, c.analysisPermille,
                                         c.summaryPermille};
    std::copy(std::begin(fields), std::end(fields), v);
    return true;
  };
  return ScanLogWriteRecords(handle, "ntfsvolcalc=", nullptr, src, kCalcFields, false, int32_t(calculated.size()),
                             nullptr);
}

// Writes the whole section and returns false at the first write that fails; what was written until
// then stays written. The flags go before the fragments because they decide how many start rows a
// fragment keeps on loading.
bool NtfsScanSaveLog(NtfsScanState& s, uint16_t handle, bool withDevice) {
  ArgRecord version, range, cursor;
  // The version is split into its halves: 0x30001 is written as 3.1. It is the state's own version
  // and may differ from the one the header stands for.
  version.u32(s.version >> 16).u32(s.version & 0xFFFF);
  range.u64(uint64_t(s.rangeStartByte)).u64(uint64_t(s.rangeEndByte));
  const BisectCursor& g = s.search.grid;
  cursor.u64(uint64_t(g.block)).u64(uint64_t(g.inc)).u64(uint64_t(g.first)).u64(uint64_t(g.shift));
  cursor.u64(uint64_t(g.sec)).u32(s.search.set ? 1 : 0);
  // Three switches in one number, read back by Flags with the same bits: noPerVolume and modeC
  // together give 5.
  const uint32_t flags = (s.noPerVolume ? 1 : 0) | (s.modeA ? 2 : 0) | (s.modeC ? 4 : 0);
  const bool header = withDevice ? NtfsWriteHeaderWithDevice(handle, s.device, kHeader) : WriteText(handle, kHeader);
  if (!header || !WriteText(handle, Formatted("scan_vorg=%l.%l", version)) ||
      !WriteText(handle, Formatted("scan_range=\"0x%Ix-0x%Ix\"", range)) ||
      !WriteText(handle,
                 Formatted("scan_state_sec=\"block:0x%Ix;inc:0x%Ix;first:0x%Ix;shift:0x%Ix;sec:0x%Ix;set:0x%lx\"", cursor)) ||
      !WriteText(handle, Formatted("scan_flags=0x%lx", ArgRecord().u32(flags))) ||
      !NtfsScanWriteMftKeys(handle, s.table, true) ||
      !WriteText(handle, Formatted("INDX_recs_times=%l", ArgRecord().u32(s.indxTimes))))
    return false;
  if (!s.indx.empty()) {
    const ScanLogRecordSource src = [&s](int64_t* v, int32_t n, int32_t) {
      if (n < 0 || size_t(n) >= s.indx.size()) return false;
      v[0] = s.indx[size_t(n)].record;
      v[1] = s.indx[size_t(n)].sequence;
      v[2] = s.indx[size_t(n)].position;
      return true;
    };
    if (!ScanLogWriteRecords(handle, "INDX_recs=", kMarker, src, 3, false, int32_t(s.indx.size()), nullptr)) return false;
  }
  std::vector<std::string> offsets;
  for (const int64_t p : s.indxOffsets) offsets.push_back(Formatted("0x%Ix", ArgRecord().u64(uint64_t(p))));
  if (!WritePlainList(handle, "INDX_ofs=", offsets)) return false;
  std::vector<std::string> starts;
  // A state without a start table writes an empty list here and 0 for the overflow votes below, so
  // the lines are there in either case.
  for (int32_t r = 0; s.starts && r < s.starts->count; ++r) {
    const StartVote& v = s.starts->rows[size_t(r)];
    ArgRecord args;
    // The last field packs two flags, flag as 1 and flag2 as 2. A row for 0x100000 with 5 votes
    // and only flag2 set becomes 0x100000:5:0x2.
    args.u64(uint64_t(v.key)).i32(v.votes).u32((v.flag ? 1 : 0) | (v.flag2 ? 2 : 0));
    starts.push_back(Formatted("0x%Ix:%l:0x%lx", args));
  }
  ArgRecord maxSize;
  maxSize.u64(uint64_t(s.maxVolSize));
  if (!WriteText(handle, Formatted("volstartstotnum=%l", ArgRecord().u32(s.volStartsTotal))) ||
      !WritePlainList(handle, "volstarts=", starts) ||
      !WriteText(handle, Formatted("volstartsother=%l", ArgRecord().i32(s.starts ? s.starts->Overflow().votes : 0))) ||
      !WriteText(handle, Formatted("maxmftnumallow=%l", ArgRecord().i32(s.maxMftNumAllow))) ||
      !WriteText(handle, Formatted("maxvolsize=0x%Ix", maxSize)))
    return false;
  const auto& vols = s.volumes.vols;
  const ScanLogRecordSource src = [&vols](int64_t* v, int32_t n, int32_t) {
    if (n < 0 || size_t(n) >= vols.size()) return false;
    v[0] = vols[size_t(n)].fileSize;
    v[1] = vols[size_t(n)].clusterSize;
    v[2] = vols[size_t(n)].indexSize;
    v[3] = vols[size_t(n)].start;
    // The size is the one NtfsVolSize works out and not the plain field. AddVolume stores the
    // number it reads both as the size and as the end of the clusters.
    v[4] = NtfsVolSize(vols[size_t(n)]);
    return true;
  };
  // The loader takes both forms whatever the level is now: Volumes reads the record list,
  // OneVolume the quoted lines.
  if (ScanLogCompatLevel() != 0) {
    // The older form: one quoted candidate a line.
    for (size_t n = 0; n < vols.size(); ++n) {
      const NtfsVolCandidate& c = vols[n];
      ArgRecord args;
      // coffs goes out as an unsigned 32-bit number, so -1 is written as 0xffffffff. OneVolume
      // steps over the value, and AddVolume works it out again from the start and the cluster
      // size.
      args.i32(int32_t(n)).u32(c.fileSize).u32(c.clusterSize).u32(c.indexSize).u32(uint32_t(c.coffs));
      args.u64(uint64_t(c.start)).u64(uint64_t(NtfsVolSize(c)));
      if (!WriteText(handle, Formatted("volume%l=\"FILE:0x%lx; CLUS:0x%lx; INDX:0x%lx; coffs:0x%lx; start:0x%Ix; size:0x%Ix\"",
                                       args)))
        return false;
    }
  } else if (!ScanLogWriteRecords(handle, "volumes=", nullptr, src, kVolumeFields, false, int32_t(vols.size()),
                                  nullptr)) {
    return false;
  }
  if (!WriteSizeSources(handle, s) || !WriteCalculatedFigures(handle, s)) return false;
  // Cleared only here, after the last write has succeeded. A save that failed half way leaves the
  // flag as it was.
  s.dataRead = false;
  return true;
}

// ---- reading ------------------------------------------------------------

namespace {

// Steps over the character only when it matches, so it serves for a required character as well as
// for an optional one, such as the opening quote in Range.
bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

bool Number(const char*& p, int64_t& v) { return ScanLogScanNumber(p, &v); }

// rest is set to the text behind the key on a match and left alone otherwise. This tests a prefix
// and no more, so a key that begins like a longer one has to be tried after it.
bool Starts(const char* line, const char* key, const char*& rest) {
  const size_t n = std::strlen(key);
  if (std::strncmp(line, key, n) != 0) return false;
  rest = line + n;
  return true;
}

// A record or cluster size a log may carry: 0 (unknown, clusters only) or
// a power of two in range.
bool SaneRecordSize(int64_t v) { return v >= 256 && v <= kMaxRecordSize && IsPowerOfTwo(uint32_t(v)); }
// The range is tested before the cast to 32 bits. In the other order 0x100001000 would be cut to
// 0x1000 and pass as a valid size.
bool SaneClusterSize(int64_t v) { return v == 0 || (v >= 256 && v <= kMaxClusterSize && IsPowerOfTwo(uint32_t(v))); }

// Holds a value at the nearest limit instead of cutting its upper bits off: 0x100000000 becomes
// INT32_MAX and not 0.
int32_t ToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Reads one section into a state of its own. The loading functions below call Take for each line,
// then Finish once, and then move the results out. A refused line is counted and reading goes on.
// The line buffer belongs to the caller, and list readers overwrite it, so a pointer into it no
// longer fits its text once a further line has been fetched.
class Loader {
 public:
  // mftRuns: the MFT-run keys alone, with "volume=" and without the
  // directory lists.
  Loader(TextReader* reader, char* line, uint32_t sectorBytes, uint32_t version, bool mftRuns,
         const NtfsLogOwnerLines& owner = {})
      : reader_(reader),
        line_(line),
        sectorBytes_(sectorBytes),
        sectors_(version == 0x10000),
        mftRuns_(mftRuns),
        master_(ScanSettingsInForce().expertMode),
        owner_(owner) {
    // The version starts as that of the header; a scan_vorg= line may replace it later.
    state = NtfsScanStateCreate();
    state->version = version;
    // Emptied before the first line, so that a section without such lines does not leave the owner
    // with the track of an earlier load.
    if (owner_.track) *owner_.track = ScanModuleTrack{};
  }

  // One line of the section; false when it was refused.
  bool Take() {
    const char* p = nullptr;
    if (mftRuns_) return TakeMftRunsKey();
    if (owner_.track && ScanLogReadModuleTrack(line_, *owner_.track)) return true;
    // When the owner does not want the groups, none of the tests below matches this key either,
    // and the line passes as one of no interest instead of a refused one.
    if (owner_.blocks && Starts(line_, "blkv[", p)) return Blocks();
    if (Starts(line_, "scan_dev=", p)) return DeviceLine(p);
    if (Starts(line_, "scan_vorg=", p)) return Version(p);
    if (Starts(line_, "scan_range=", p)) return Range(p);
    if (Starts(line_, "scan_flags=", p)) return Flags(p);
    // The cursor's key depends on the header: the oldest section calls it scan_state=, the others
    // scan_state_sec=. The key of the other form is passed over.
    if (Starts(line_, sectors_ ? "scan_state=" : "scan_state_sec=", p)) return Cursor(p);
    if (Starts(line_, "MFTRuns=", p)) return Fragments(p);
    if (Starts(line_, "MFTrest=", p)) return Pseudo(p);
    if (Starts(line_, "MFT_", p)) return FragmentKey(p);
    if (Starts(line_, "mft", p)) return FilterKey(p);
    if (Starts(line_, "INDX_recs_times=", p)) return Counter(p, state->indxTimes);
    if (Starts(line_, "INDX_recs=", p)) return IndxRecords(p);
    if (Starts(line_, "INDX_ofs=", p)) return IndxOffsets(p);
    if (Starts(line_, "volstartstotnum=", p)) return Counter(p, state->volStartsTotal);
    if (Starts(line_, "volstarts=", p)) return GlobalStarts(p);
    if (Starts(line_, "volstartsother=", p) || Starts(line_, "startsectorsother=", p)) return Overflow(p);
    if (Starts(line_, "maxmftnumallow=", p)) return MaxNumber(p);
    // The two keys tell the same limit in different units. The first is a size in bytes, the
    // second the number of the last sector, which MaxSize turns into a size.
    if (Starts(line_, "maxvolsize=", p)) return MaxSize(p, 1);
    if (Starts(line_, "maxsector=", p)) return MaxSize(p, sectorBytes_);
    if (Starts(line_, "ntfsboots=", p)) return Boots(p);
    if (Starts(line_, "ntfsbootsseen=", p)) return BootsSeen(p);
    if (Starts(line_, "ntfsbadclus=", p)) return BadClusters(p);
    if (Starts(line_, "ntfsvolcalc=", p)) return CalculatedFigures(p);
    // Has to be tried before the bare prefix below. "volumes=" also begins with "volume", and
    // OneVolume would look for a number where the "s" stands and refuse the line.
    if (Starts(line_, "volumes=", p)) return Volumes(p);
    if (Starts(line_, "volume", p)) return OneVolume(p);
    return true;  // keys of no interest here (cursor, device, filter)
  }

  // After the lines: the derived fields.
  void Finish() {
    // The steps build on one another. Cluster counts are set by the places the log used, then the
    // refused fragments are erased, and only then are places noted in sizedFrags and unwalked and
    // the position index built, because erasing moves the fragments behind.
    MftFragTable& t = state->table;
    // The places of refused fragments, kept while the lists were read, go;
    // the structure groups named by the old places no longer fit and are
    // calculated again.
    for (const auto& [index, clusters] : badClusters_)
      if (index < t.Count()) t.frags[size_t(index)].volumeClusters = clusters;
    // A record size of 0 marks a place kept for a refused fragment; those accepted have at least
    // 256. The groups are dropped only if fragments really went, as otherwise the places they name
    // still fit.
    if (std::erase_if(t.frags, [](const MftFragment& f) { return f.fileSize == 0; }) > 0 && blocksRead_)
      ScanTableFree(*state->structures, false);
    for (int32_t i = 0; i < t.Count(); ++i)
      if (t.frags[size_t(i)].volumeClusters) state->sizedFrags.push_back(i);
    t.procLimit = std::min(t.Count(), NtfsScanSettingsInForce().maxProcMftRuns);
    t.maxExtent = 0;
    for (MftFragment& f : t.frags) {
      // Worked out in 64 bits because the product can pass 32: 5000000 records of 1024 bytes take
      // 5120000000 bytes.
      t.maxExtent = std::max(t.maxExtent, int64_t(f.count) * f.fileSize);
      // The two lists are paired by place, so a reference without its directory entry is cut off.
      // The other way round, entries may be left without a reference.
      f.dirRefs.resize(std::min(f.dirRefs.size(), f.dirs.size()));
      MftFragStartsChanged(f);
    }
    MftFragRebuildPosIndex(t);
    // Depends on scan_vorg= and scan_flags= together, which may come in either order, so it can be
    // decided only after the last line.
    if (state->version == 0x30002 && state->noPerVolume) state->version = 0x30003;
    BisectCursor& g = state->search.grid;
    if (sectorBytes_ > 0) {
      // Turns the byte range, whose end is exclusive, into first and last sector: 0 to 0x100000
      // with sectors of 512 bytes gives 0 to 2047. The lower bound keeps an empty or reversed
      // range from ending before it starts.
      g.rangeStart = state->rangeStartByte / sectorBytes_;
      g.rangeEnd = std::max(state->rangeEndByte / sectorBytes_ - 1, g.rangeStart);
    }
    // The figures look for their volume by its start and sizes, so all volume lines must have been
    // read by now, wherever they stood in the section.
    ApplyCalculatedFigures();
    NtfsVolRebuildIndex(*state);
    // In NTFS record 0 describes the MFT itself, so a fragment that begins with it can tell where
    // the rest lies. Those not walked yet are noted for it, but only with a known cluster size,
    // without which runs cannot be turned into positions.
    for (int32_t i = 0; i < t.Count(); ++i)
      if (t.frags[size_t(i)].first == 0 && t.frags[size_t(i)].clusterSize && !t.frags[size_t(i)].runsWalked)
        state->unwalked.push_back(i);
  }

  // Filled line by line and complete only after Finish, when the loading function moves it out.
  // The loader must not be used after that.
  std::unique_ptr<NtfsScanState> state;
  // Goes together with candidate: both are set by the volume= line of an MFT-run section, and
  // without a valid one this stays false.
  bool haveCandidate = false;
  NtfsVolCandidate candidate;
  std::string deviceText;

 private:
  // The keys of an MFT-run file. Here "volume=" without a number names the one candidate, while
  // scan sections number their volumes. Keys it does not know pass as read.
  bool TakeMftRunsKey() {
    const char* p = nullptr;
    if (Starts(line_, "scan_dev=", p)) return DeviceLine(p);
    if (Starts(line_, "volume=", p)) return RunsVolume(p);
    if (Starts(line_, "MFTRuns=", p)) return Fragments(p);
    if (Starts(line_, "MFTrest=", p)) return Pseudo(p);
    if (Starts(line_, "MFT_", p)) return FragmentKey(p);
    if (Starts(line_, "mft", p)) return FilterKey(p);
    return true;
  }

  // "blkv[r]=": the alternatives of a structure group, for the fragments
  // read so far.
  bool Blocks() {
    ScanTable& t = *state->structures;
    int32_t items = t.itemCount;
    if (!ScanLogReadBlocks(reader_, line_, t, items, std::max(state->table.Count(), 1), nullptr)) return false;
    blocksRead_ = true;
    return true;
  }

  bool DeviceLine(const char* p) {
    std::string text = p;
    // Quotes come off only as a pair. The length test keeps a text of a single quote whole, whose
    // first and last character are the same one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    deviceText = text.substr(0, kDeviceTextMax);
    return true;
  }

  // The list settings of the fragment list.
  bool FilterKey(const char* p) {
    // Each value is checked before it is stored, so a refused line leaves the settings as they
    // were. A key with this prefix that matches none of the names counts as read.
    MftFragFilter& flt = state->table.filter;
    const char* rest = nullptr;
    int64_t a = 0, b = 0;
    if (Starts(p, "sortcol=", rest)) {
      if (!Number(rest, a) || !(a == -1 || a == 0 || a == 1 || a == 2 || a == 7 || a == 8)) return false;
      flt.sortType = int32_t(a);
    } else if (Starts(p, "sortrev=", rest)) {
      if (!Number(rest, a)) return false;
      flt.reverse = a != 0;
    } else if (Starts(p, "checkmask=", rest)) {
      if (!Number(rest, a) || a < 0) return false;
      flt.statusMask = uint32_t(a) & kFilterMaskBits;
      flt.enabled = a & kFilterEnabledBit;
    } else if (Starts(p, "filtminlen=", rest)) {
      if (!Number(rest, a) || a < 0 || a > INT32_MAX) return false;
      flt.minLength = int32_t(a);
    } else if (Starts(p, "filtmaxlen=", rest)) {
      if (!Number(rest, a) || a < 0 || a > INT32_MAX) return false;
      flt.maxLength = int32_t(a);
    } else if (Starts(p, "filtofs=", rest)) {
      if (!Number(rest, a) || !Expect(rest, '-') || !Number(rest, b) || a < 0 || b < 0) return false;
      flt.minPosition = a;
      flt.maxPosition = b;
    } else if (Starts(p, "filtnum=", rest)) {
      if (!Number(rest, a) || !Expect(rest, '-') || !Number(rest, b) || a < 0 || b < 0 || a > INT32_MAX ||
          b > INT32_MAX)
        return false;
      flt.lowNumber = int32_t(a);
      flt.highNumber = int32_t(b);
    }
    return true;
  }

  // "FILE:..; CLUS:..; INDX:..; coffs:..; start:..; size:.." after the quote.
  static bool VolumeFields(const char* p, int64_t (&v)[6]) {
    // The fields must come in this order and none may be left out; blanks and semicolons in front
    // of each are skipped. After a failure v may be partly filled, so callers use it only when the
    // result is true.
    static const char* const kFields[] = {"FILE:", "CLUS:", "INDX:", "coffs:", "start:", "size:"};
    for (int i = 0; i < 6; ++i) {
      while (*p == ' ' || *p == ';') ++p;
      const char* rest = nullptr;
      if (!Starts(p, kFields[i], rest)) return false;
      p = rest;
      if (!Number(p, v[i])) return false;
    }
    return true;
  }

  // The candidate of an MFT-run file; a line that does not parse changes
  // nothing.
  bool RunsVolume(const char* p) {
    int64_t v[6] = {};
    if (!Expect(p, '"') || !VolumeFields(p, v)) return false;
    if (!SaneRecordSize(v[0]) || !SaneClusterSize(v[1]) || !SaneClusterSize(v[2]) || v[4] < -1 || v[5] < 0)
      return false;
    NtfsVolCandidate c;
    c.fileSize = uint32_t(v[0]);
    c.clusterSize = uint32_t(v[1]);
    c.indexSize = uint32_t(v[2]);
    c.start = v[4];
    c.size = c.clusterEnd = v[5];
    // coffs is written as 32 bits: 0xffffffff is -1.
    const int64_t coffs = v[3] == 0xFFFFFFFFll ? -1 : v[3];
    // A value outside -1 to cluster size - 1 becomes -1. When the start and the cluster size are
    // known they decide instead of the text: start 0x100200 with clusters of 0x1000 gives 0x200.
    c.coffs = coffs >= -1 && coffs < int64_t(c.clusterSize) ? int32_t(coffs) : -1;
    if (c.start != -1 && c.clusterSize) c.coffs = int32_t(c.start % c.clusterSize);
    candidate = c;
    haveCandidate = true;
    return true;
  }

  // Positions of the oldest section are sector numbers: 2048 with sectors of 512 bytes is 1048576.
  // The -1 for an unknown position is kept, or it would turn into -512.
  int64_t Bytes(int64_t v) const { return sectors_ && v != -1 ? v * sectorBytes_ : v; }

  bool Version(const char* p) {
    int64_t major = 0, minor = 0;
    if (!Number(p, major) || !Expect(p, '.') || !Number(p, minor) || major < 0 || major > 0xFFFF || minor < 0 ||
        minor > 0xFFFF)
      return false;
    // Each half is held to 16 bits, so the minor number cannot spill into the major one. The
    // choice between sectors and bytes was made from the header and does not change with this
    // line.
    state->version = uint32_t(major << 16 | minor);
    return true;
  }

  bool Range(const char* p) {
    const bool quoted = Expect(p, '"');
    int64_t a = 0, b = 0;
    // Any one character may stand between the two numbers. It is tested before the step, so that a
    // line ending after the first number is refused and not read past its end.
    if (!Number(p, a) || !*p || !(++p, Number(p, b))) return false;
    (void)quoted;
    if (sectors_) {
      state->rangeStartByte = int64_t(int32_t(a)) * sectorBytes_;
      // The oldest form names the last sector, and the state wants the byte behind it: last sector
      // 2047 of 512 bytes gives 2048 * 512 = 1048576.
      state->rangeEndByte = (int64_t(int32_t(b)) + 1) * sectorBytes_;
    } else {
      state->rangeStartByte = a;
      state->rangeEndByte = b;
    }
    return true;
  }

  // The search cursor. Its grid distance is also the reach of index
  // records; a grid that does not hold together is dropped, and the search
  // then starts its range again.
  bool Cursor(const char* p) {
    int64_t v[6] = {};
    static constexpr const char* kKeys[] = {"block:", "inc:", "first:", "shift:", "sec:", "set:"};
    for (int i = 0; i < 6; ++i) {
      // Fields are looked up by name, so their order does not matter and a missing one counts as
      // 0. A name without a number behind it refuses the line.
      const char* at = std::strstr(p, kKeys[i]);
      if (at && !(at += std::strlen(kKeys[i]), Number(at, v[i]))) return false;
    }
    const int64_t block = v[0], inc = v[1], shift = v[3];
    if (inc < 0) return false;
    BisectCursor& g = state->search.grid;
    g.inc = inc;
    // x & (x - 1) takes away the lowest set bit, and only a power of two has nothing left then. A
    // block of 0x1000 with an inc of 0x4000 goes with a shift of 0 or 0x2000; a shift of 0x1000
    // drops the grid.
    const auto power = [](int64_t x) { return x > 0 && (x & (x - 1)) == 0; };
    const bool grid = power(block) && inc >= 2 * block && power(inc) &&
                      (shift == 0 || shift == inc / 2) && v[2] >= 0 && v[4] >= 0;
    // Not a refused line: the distance just stored stays in use, and search.set is left as it was
    // in the new state.
    if (!grid) return true;
    g.block = block;
    g.first = v[2];
    g.shift = shift;
    g.sec = v[4];
    state->search.set = v[5] != 0;
    return true;
  }

  bool Flags(const char* p) {
    int64_t v = 0;
    if (!Number(p, v)) return false;
    state->noPerVolume = v & 1;
    state->modeA = v & 2;
    state->modeC = v & 4;
    return true;
  }

  bool Counter(const char* p, uint32_t& out) {
    int64_t v = 0;
    if (!Number(p, v)) return false;
    out = uint32_t(v);
    return true;
  }

  bool MaxNumber(const char* p) {
    int64_t v = 0;
    if (!Number(p, v) || v < 0) return false;
    state->maxMftNumAllow = ToInt32(v);
    return true;
  }

  bool MaxSize(const char* p, int64_t unit) {
    int64_t v = 0;
    // With v below INT64_MAX / unit, v + 1 is at most that quotient and the product below still
    // fits. For maxsector= the sector 2047 with 512 bytes gives a size of 1048576.
    if (!Number(p, v) || v < 0 || v >= INT64_MAX / unit) return false;
    state->maxVolSize = unit == 1 ? v : (v + 1) * unit;
    return true;
  }

  // A fragment from the eleven fields; false for sizes no volume has.
  bool FragmentFrom(const int64_t* v, MftFragment& f) {
    // All checks come before the first assignment, so a refused record leaves f untouched and the
    // casts of the checked fields lose nothing. A first record of -1 is allowed.
    if (!SaneRecordSize(v[3]) || !SaneClusterSize(v[4]) || !SaneClusterSize(v[5]) || v[2] < 0 || v[2] > INT32_MAX ||
        v[1] < -1 || v[1] > INT32_MAX || v[7] >= kMaxClusterIndex)
      return false;
    f.position = Bytes(v[0]);
    f.first = int32_t(v[1]);
    f.count = int32_t(v[2]);
    f.fileSize = uint32_t(v[3]);
    f.clusterSize = uint32_t(v[4]);
    f.indexSize = uint32_t(v[5]);
    f.coffs = ToInt32(v[6]);
    // A negative value counts as none. The upper limit checked above keeps cluster number times
    // cluster size within 64 bits.
    f.maxClus = v[7] < 0 ? 0 : v[7];
    f.passed = ToInt32(v[8]);
    f.maxMftNums = ToInt32(v[9]);
    f.checked = v[10] & kFlagChecked;
    f.runsWalked = v[10] & kFlagWalked;
    f.flag3 = v[10] & kFlagThree ? 1 : 0;
    f.disabled = v[10] & kFlagDisabled;
    return true;
  }

  bool Fragments(const char* text) {
    MftFragTable& t = state->table;
    const int64_t cap = NtfsScanSettingsInForce().maxMftRuns;
    int32_t refused = 0;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      // A call without values carries no record; the answer true lets the reading go on. The other
      // sinks here do the same.
      if (!v) return true;
      // A full table refuses further fragments, while one with impossible sizes below takes up a
      // place and lets the list continue.
      if (t.Count() >= cap) return false;
      MftFragment f;
      if (!FragmentFrom(v, f)) {
        // The place is kept so that the lists of later fragments keep
        // their numbers; it goes when the section is read.
        ++refused;
        f = MftFragment{};
      }
      t.frags.push_back(std::move(f));
      return true;
    };
    const int32_t got = ScanLogParseRecords(reader_, line_, text, sink, kFragFields, 0, nullptr);
    // Fragments refused inside the list are added to the skipped lines one by one, even if the
    // list as a whole was read.
    skipped += refused;
    return got >= 0;
  }

  bool Pseudo(const char* text) {
    auto& out = state->table.pseudo;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      if (int64_t(out.size()) >= kIndxRecordsCap) return false;
      // A bad record is simply left out. Unlike with fragments no place is kept for it, since no
      // key of the section names these records by number.
      if (!SaneRecordSize(v[2]) || v[1] < 0 || v[1] > INT32_MAX) return true;
      out.push_back(MftPseudoFragment{Bytes(v[0]), int32_t(v[1]), uint32_t(v[2])});
      return true;
    };
    return ScanLogParseRecords(reader_, line_, text, sink, 3, 0, kMarker) >= 0;
  }

  // "MFT_%l..." with an index that names a fragment read, or the one after.
  bool FragmentKey(const char* p) {
    int64_t index = -1;
    // MFT_3_g= and MFT_frag3_g= both mean the fragment at place 3.
    if (std::strncmp(p, "frag", 4) == 0) p += 4;
    if (!Number(p, index)) return false;
    MftFragTable& t = state->table;
    if (index < 0 || index > t.Count()) return false;
    if (*p == '=') return OneFragmentLine(p + 1, index);
    // A place one past the end is good only for the line above, which adds a fragment there. The
    // list keys need one that exists.
    if (index >= t.Count()) return false;
    MftFragment& f = t.frags[size_t(index)];
    const char* rest = nullptr;
    if (Starts(p, "_g=", rest)) return Gaps(rest, f);
    if (Starts(p, "_er=", rest)) return ExtBases(rest, f);
    if (Starts(p, "_c=", rest)) return Clusters(rest, f);
    if (Starts(p, "_s=", rest) || Starts(p, "_volstarts=", rest)) return FragmentStarts(rest, f, index);
    if (Starts(p, "_src=", rest)) return StartSources(rest, f);
    if (sectors_ && Starts(p, "_volstartinc=", rest)) return StartIncrement(rest, f);
    // These keys are taken only in expert mode. The result false means the key is none of them,
    // and the tests below still get their turn.
    if (master_ && OldFragmentField(p, f)) return true;
    if (mftRuns_) return true;  // the directory lists belong to scan logs
    if (Starts(p, "_i=", rest) || Starts(p, "_indxs=", rest)) return Dirs(rest, f);
    if (Starts(p, "_ic=", rest) || Starts(p, "_indxsclus=", rest)) return DirRefs(rest, f);
    if (owner_.typeMap && Starts(p, "_ct=", rest)) return RawFiles(rest, f);
    return true;
  }

  // The older one-line forms of one fragment: its eleven fields, or only
  // where it lies and which records it holds.
  bool OneFragmentLine(const char* p, int64_t index) {
    MftFragTable& t = state->table;
    // A full table refuses a new fragment but still lets a line replace one it holds.
    if (index == t.Count() && t.Count() >= NtfsScanSettingsInForce().maxMftRuns) return false;
    MftFragment f;
    if (*p == '"') {
      if (!PlacedFragment(p + 1, f)) return false;
    } else {
      int64_t v[kFragFields] = {};
      const char* q = p;
      bool ok = true;
      for (int i = 0; i < kFragFields && ok; ++i) {
        if (i > 0 && *q) ++q;  // any one separator
        ok = Number(q, v[i]);
      }
      // A maxclus beyond 32 bits is a stray word of these forms.
      if (ok && (uint64_t(v[7]) >> 32) != 0) v[7] = 0;
      if (!ok || !FragmentFrom(v, f)) return false;
    }
    // A line for a place already filled replaces the whole fragment, together with the lists read
    // for it before, so its lists have to follow it.
    if (index == t.Count())
      t.frags.push_back(std::move(f));
    else
      t.frags[size_t(index)] = std::move(f);
    return true;
  }

  // "sec:..; start:..; len:.." (the oldest section, in sectors) or
  // "ofs:..; file:..; len:..": position, first record and count. These
  // forms carry no record size; the one NTFS used for them stands until a
  // "_vol=" line gives another.
  bool PlacedFragment(const char* p, MftFragment& f) {
    static const char* const kSectorForm[] = {"sec:", "start:", "len:"};
    static const char* const kByteForm[] = {"ofs:", "file:", "len:"};
    const bool bySector = std::strncmp(p, kSectorForm[0], std::strlen(kSectorForm[0])) == 0;
    // Sector numbers make sense only in the oldest section; elsewhere a line in this form is
    // refused. The byte form is taken in any section.
    if (bySector && !sectors_) return false;
    const char* const* names = bySector ? kSectorForm : kByteForm;
    int64_t v[3] = {};
    for (int i = 0; i < 3; ++i) {
      while (*p == ' ' || *p == ';') ++p;
      const char* rest = nullptr;
      if (!Starts(p, names[i], rest)) return false;
      p = rest;
      if (!Number(p, v[i])) return false;
    }
    if (v[0] < 0 || v[1] < -1 || v[1] > INT32_MAX || v[2] < 0 || v[2] > INT32_MAX) return false;
    // Tested before the multiplication below, so that the position in bytes cannot overflow.
    if (bySector && v[0] > INT64_MAX / sectorBytes_) return false;
    f.position = bySector ? v[0] * sectorBytes_ : v[0];
    f.first = int32_t(v[1]);
    f.count = int32_t(v[2]);
    f.fileSize = kOldFormRecordBytes;
    return true;
  }

  // "_volstartinc=": the votes of the first row of the fragment's start
  // table.
  bool StartIncrement(const char* p, MftFragment& f) {
    int64_t v = 0;
    if (!Number(p, v)) return false;
    // Needs the fragment's start rows, so it has an effect only after their line. Without rows, or
    // with a value of 0 or less, nothing changes and the line counts as read.
    if (v > 0 && f.starts && f.starts->count > 0) {
      f.starts->rows[0].votes = ToInt32(v);
      MftFragStartsChanged(f);
    }
    return true;
  }

  // The single fields of a fragment that older logs kept on lines of their
  // own; false when p names none of them.
  bool OldFragmentField(const char* p, MftFragment& f) {
    // The result tells whether the key is one of these, not whether its value was good. A value
    // that does not parse or is out of range leaves the field as it was.
    const char* rest = nullptr;
    int64_t v = 0;
    if (Starts(p, "_vol=", rest)) {
      FragmentGeometry(rest, f);
    } else if (Starts(p, "_passed=", rest)) {
      if (Number(rest, v)) f.passed = ToInt32(v);
    } else if (Starts(p, "_maxclus=", rest)) {
      if (Number(rest, v) && v >= 0 && v < kMaxClusterIndex) f.maxClus = v;
    } else if (Starts(p, "_maxmftnums=", rest)) {
      if (Number(rest, v)) f.maxMftNums = ToInt32(v);
    } else if (Starts(p, "_flags=", rest)) {
      if (!Number(rest, v)) return true;
      f.checked = v & kFlagChecked;
      f.runsWalked = v & kFlagWalked;
      f.flag3 = v & kFlagThree ? 1 : 0;
      f.disabled = v & kFlagDisabled;
    } else {
      return false;
    }
    return true;
  }

  // "_vol="FILE:..; CLUS:..; INDX:..; coffs:.."": sizes no volume has
  // change nothing.
  void FragmentGeometry(const char* p, MftFragment& f) {
    static const char* const kFields[] = {"FILE:", "CLUS:", "INDX:", "coffs:"};
    if (!Expect(p, '"')) return;
    int64_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
      while (*p == ' ' || *p == ';') ++p;
      const char* rest = nullptr;
      if (!Starts(p, kFields[i], rest)) return;
      p = rest;
      if (!Number(p, v[i])) return;
    }
    // In the oldest section all four values are in sectors and are scaled before they are checked:
    // a cluster of 8 sectors of 512 bytes becomes 4096. A coffs of -1 stays unknown.
    if (sectors_) {
      for (int i = 0; i < 3; ++i)
        if (v[i] > 0) v[i] *= sectorBytes_;
      if (v[3] != -1) v[3] *= sectorBytes_;
    }
    // Each size is judged for itself: an impossible cluster size leaves that field alone and does
    // not keep a good record size from being stored.
    if (SaneRecordSize(v[0])) f.fileSize = uint32_t(v[0]);
    if (v[1] >= 0 && SaneClusterSize(v[1])) f.clusterSize = uint32_t(v[1]);
    if (SaneClusterSize(v[2])) f.indexSize = uint32_t(v[2]);
    if (v[3] >= -1 && v[3] <= INT32_MAX) f.coffs = int32_t(v[3]);
  }

  bool Gaps(const char* text, MftFragment& f) {
    // Read into a list of its own and then moved in, so a second line for the fragment replaces
    // the first instead of adding to it. If the text breaks off, the gaps read until then are kept
    // and the line is reported as refused.
    std::vector<FragGap> read;
    int32_t total = 0;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      if (int64_t(read.size()) >= f.count || v[1] <= 0 || v[1] > INT16_MAX || v[0] < 0 || v[0] > f.count) return false;
      read.push_back(FragGap{int32_t(v[0]), int16_t(v[1])});
      total += int32_t(v[1]);
      return true;
    };
    const bool ok = ScanLogParseRecords(reader_, line_, text, sink, 2, 0, kMarker) >= 0;
    f.gaps = std::move(read);
    // Overlapping gaps in a log could add up to more records than the fragment has: gaps of 6 and
    // 7 in a fragment of 10 count as 10.
    f.gapRecords = std::min(total, f.count);
    return ok;
  }

  bool ExtBases(const char* text, MftFragment& f) {
    std::vector<RecordPair> read;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      if (int64_t(read.size()) >= kIndxRecordsCap || v[0] < 0 || v[0] > INT32_MAX || v[1] < 0 || v[1] > 0xFFFF)
        return false;
      PairSetAdd(read, int32_t(v[0]), uint16_t(v[1]));
      return true;
    };
    const bool ok = ScanLogParseRecords(reader_, line_, text, sink, 2, 0, kMarker) >= 0;
    f.extBases = std::move(read);
    return ok;
  }

  bool Clusters(const char* p, MftFragment& f) {
    int64_t a = 0, b = 0;
    if (!Number(p, a) || !Expect(p, ',') || !Number(p, b) || a < 0 || b < 0) return false;
    f.mftCluster = a;
    f.mirrCluster = b;
    return true;
  }

  // The sources of the fragment's start rows read before, by their keys.
  bool StartSources(const char* p, MftFragment& f) {
    StartVoteTable* t = f.starts.get();
    // Without start rows the list is still read to its end, so that its continuation lines are
    // used up and not taken for lines of their own.
    return PlainList(p, 2, [&](const int64_t* v) {
      if (!t || v[1] < INT32_MIN || v[1] > INT32_MAX) return true;
      for (int32_t r = 0; r < t->count; ++r)
        if (t->rows[size_t(r)].key == v[0]) t->rows[size_t(r)].source = int32_t(v[1]);
      return true;
    });
  }

  bool FragmentStarts(const char* p, MftFragment& f, int64_t index) {
    int64_t n = 0;
    if (!Expect(p, '"') || !Number(p, n) || !Expect(p, ';') || n <= 0) return false;
    // The number of rows depends on a bit of scan_flags=, so that line has to come before the
    // fragments' lists, as it does when saved.
    const int32_t limit = state->noPerVolume ? 32 : kFragStartRows;
    // Fragments past the processing limit get no start table. Their votes are not read, and the
    // number of rows lost is added to startsDropped.
    if (index >= NtfsScanSettingsInForce().maxProcMftRuns) {
      state->startsDropped += n;
      return true;
    }
    auto table = StartVoteTableCreate(limit);
    int64_t read = 0;
    for (; read < n; ++read) {
      if (*p == '\\') {
        if (!ScanLogNextLine(reader_, line_)) break;
        // The next line was read into the same buffer, so reading starts again at its beginning.
        p = line_;
      }
      int64_t key = 0, votes = 0;
      const char* q = p;
      if (!Number(q, key) || !*q || !(++q, Number(q, votes)) || !Expect(q, ',') || votes < 0 || votes > INT32_MAX) break;
      p = q;
      // Rows beyond the table's room are still parsed, so the list is followed to its end, and
      // each one is counted as dropped.
      if (table->count < table->capacity) {
        table->rows[size_t(table->count++)] = StartVote{Bytes(key), 0, -1, int32_t(votes), 0, 0};
      } else {
        ++state->startsDropped;
      }
    }
    // Rows are kept by their votes, whatever order the text had.
    std::stable_sort(table->rows.begin(), table->rows.begin() + table->count,
                     [](const StartVote& a, const StartVote& b) { return a.votes > b.votes; });
    f.starts = std::move(table);
    // Falls short when an entry did not parse or the text ended early. The rows read before that
    // stay with the fragment, but the line is reported as refused.
    return read == n;
  }

  bool Dirs(const char* text, MftFragment& f) {
    std::vector<uint32_t> read;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      // Allows one entry more than the fragment has records: with a count of 4 the sixth entry is
      // refused. DirRefs keeps the same bound, so that the two lists can be of one length.
      if (int64_t(read.size()) >= f.count + 1 || v[0] < 0 || v[0] > 0xFFFFFFFFll) return false;
      read.push_back(uint32_t(v[0]));
      return true;
    };
    const bool ok = ScanLogParseRecords(reader_, line_, text, sink, 1, 0, kMarker) >= 0;
    f.dirs = std::move(read);
    return ok;
  }

  bool DirRefs(const char* text, MftFragment& f) {
    std::vector<DirIndexRef> read;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      if (int64_t(read.size()) >= f.count + 1 || v[0] < 0 || v[0] > 0xFFFF || v[1] < 0) return false;
      read.push_back(DirIndexRef{uint16_t(v[0]), v[1]});
      return true;
    };
    const bool ok = ScanLogParseRecords(reader_, line_, text, sink, 2, 0, kMarker) >= 0;
    f.dirRefs = std::move(read);
    // A fragment with references gets an empty start table when its votes were not in the section,
    // unless noPerVolume is set. An _s= line read later would put its own table in place.
    if (!f.dirRefs.empty() && !f.starts && !state->noPerVolume) f.starts = StartVoteTableCreate(kFragStartRows);
    return ok;
  }

  // A list read twice keeps the later one.
  bool RawFiles(const char* text, MftFragment& f) {
    f.rawFiles = FragRawFiles{};
    int32_t twins = 0;
    return ScanLogReadRuns(reader_, *owner_.typeMap, line_, text, f.rawFiles.records, f.rawFiles.count, &twins);
  }

  bool IndxRecords(const char* text) {
    std::vector<IndxRecEntry> read;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      if (int64_t(read.size()) >= kIndxRecordsCap) return false;
      // A record out of range is left out and the list goes on; only a full list stops it. A
      // record number of -1 is allowed.
      if (v[0] < -1 || v[0] > INT32_MAX || v[1] < 0 || v[1] > 0xFFFF) return true;
      read.push_back(IndxRecEntry{Bytes(v[2]), int32_t(v[0]), uint16_t(v[1])});
      return true;
    };
    const bool ok = ScanLogParseRecords(reader_, line_, text, sink, 3, 0, kMarker) >= 0;
    // The table is searched: it must be in its order whatever the text said.
    std::sort(read.begin(), read.end(), [](const IndxRecEntry& a, const IndxRecEntry& b) {
      if (a.record != b.record) return a.record < b.record;
      if (a.sequence != b.sequence) return a.sequence < b.sequence;
      return a.position < b.position;
    });
    state->indx = std::move(read);
    return ok;
  }

  // A plain list of numbers; each entry's fields separated by any one
  // character. False when it ended before its count.
  template <class Take>
  bool PlainList(const char* p, int32_t fields, Take take) {
    // v below has room for kPlainListFields values, and a caller asking for more would write past
    // it.
    if (fields > kPlainListFields) return false;
    int64_t n = 0;
    if (!Expect(p, '"') || !Number(p, n) || !Expect(p, ';') || n < 0) return false;
    for (int64_t i = 0; i < n; ++i) {
      if (*p == '\\') {
        if (!ScanLogNextLine(reader_, line_)) return false;
        p = line_;
      }
      int64_t v[kPlainListFields] = {};
      const char* q = p;
      bool ok = true;
      for (int32_t k = 0; k < fields && ok; ++k) {
        if (k > 0 && *q) ++q;
        ok = Number(q, v[k]);
      }
      // Each entry must end with a comma, the last one too, as WritePlainList writes it. Entries
      // already handed to take stay taken when a later one fails.
      if (!ok || !Expect(q, ',')) return false;
      p = q;
      // An answer of false from take means that it has no more room. The rest is left unread and
      // the list still counts as good.
      if (!take(v)) return true;
    }
    return true;
  }

  bool IndxOffsets(const char* p) {
    std::vector<int64_t> read;
    const bool ok = PlainList(p, 1, [&](const int64_t* v) {
      if (int64_t(read.size()) >= kIndxRecordsCap) return false;
      read.push_back(Bytes(v[0]));
      return true;
    });
    // std::unique drops only equal neighbours, so the sort has to come first: 3, 1, 3 becomes 1,
    // 3.
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    state->indxOffsets = std::move(read);
    return ok;
  }

  bool GlobalStarts(const char* p) {
    StartVoteTable& t = *state->starts;
    // The table made with the state is filled again from its first row, so a second line replaces
    // the first.
    t.count = 0;
    const bool ok = PlainList(p, 3, [&](const int64_t* v) {
      if (t.count >= t.capacity) return false;
      if (v[1] < 0 || v[1] > INT32_MAX) return true;
      // The third number holds two flags, the bits the writer set: 3 sets both, 2 only the second.
      t.rows[size_t(t.count++)] = StartVote{Bytes(v[0]), 0, -1, int32_t(v[1]), uint8_t(v[2] & 1), uint8_t(v[2] & 2 ? 1 : 0)};
      return true;
    });
    // Puts the rows in the order of their votes, those with equal votes as they stood. Only the
    // rows in use are sorted: rows.back() is where Overflow stores its votes.
    std::stable_sort(t.rows.begin(), t.rows.begin() + t.count,
                     [](const StartVote& a, const StartVote& b) { return a.votes > b.votes; });
    return ok;
  }

  bool Overflow(const char* p) {
    int64_t v = 0;
    if (!Number(p, v) || v < 0) return false;
    state->starts->rows.back().votes = ToInt32(v);
    return true;
  }

  bool Boots(const char* p) {
    state->boots.clear();
    return PlainList(p, 4, [&](const int64_t* v) {
      if (state->boots.size() >= kNtfsMaxBootsSeen) return false;
      // SaneClusterSize lets 0 pass as unknown, but a boot sector without a cluster size is of no
      // use here, so 0 is tested for separately. Entries that fail are left out without refusing
      // the line.
      if (v[0] >= 0 && v[1] > 0 && SaneClusterSize(v[1]) && SaneRecordSize(v[2]) && v[3] > 0)
        state->boots.push_back(NtfsBootFound{v[0], uint32_t(v[1]), uint32_t(v[2]), v[3]});
      return true;
    });
  }

  bool BootsSeen(const char* p) {
    std::vector<int64_t>& seen = state->bootsSeen;
    seen.clear();
    return PlainList(p, 1, [&](const int64_t* v) {
      if (seen.size() >= kNtfsMaxBootsSeen) return false;
      // Keeps each position once and in the order of the text. The cap above keeps the list short
      // enough for a plain search.
      if (v[0] >= 0 && std::find(seen.begin(), seen.end(), v[0]) == seen.end()) seen.push_back(v[0]);
      return true;
    });
  }

  // Applied once the section is read: the fragments' list comes first.
  bool BadClusters(const char* p) {
    badClusters_.clear();
    return PlainList(p, 2, [&](const int64_t* v) {
      // The places are those of the table as read, with the ones of refused fragments still in it.
      // If no fragments have been read yet, the first entry already ends the list.
      if (badClusters_.size() >= size_t(state->table.Count())) return false;
      if (v[0] >= 0 && v[0] < state->table.Count() && v[1] > 0 && v[1] <= kMaxClusterIndex)
        badClusters_.emplace_back(int32_t(v[0]), v[1]);
      return true;
    });
  }

  // Applied once the section is read: the volumes come first.
  bool CalculatedFigures(const char* text) {
    calculated_.clear();
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      if (calculated_.size() >= size_t(kVolCandidatesCap)) return false;
      const auto rating = [](int64_t r) { return r >= 0 && r <= kPerMilleMax; };
      // A record with a count or a rating out of range is dropped as a whole and counted as
      // skipped, so that a volume does not get part of its figures. The bound on ratings also
      // keeps them inside 16 bits.
      if (v[3] < 0 || v[3] > INT32_MAX || v[4] < 0 || v[4] > INT32_MAX ||
          !std::all_of(v + 5, v + kCalcFields, rating)) {
        ++skipped;
        return true;
      }
      std::array<int64_t, kCalcFields> figures;
      std::copy(v, v + kCalcFields, figures.begin());
      calculated_.push_back(figures);
      return true;
    };
    return ScanLogParseRecords(reader_, line_, text, sink, kCalcFields, 0, nullptr) >= 0;
  }

  void ApplyCalculatedFigures() {
    // A volume is named by its start and sizes: figures of none the
    // section has are left out.
    for (const std::array<int64_t, kCalcFields>& f : calculated_) {
      auto& vols = state->volumes.vols;
      const auto named = std::find_if(vols.begin(), vols.end(), [&f](const NtfsVolCandidate& c) {
        return c.start == f[0] && int64_t(c.clusterSize) == f[1] && int64_t(c.fileSize) == f[2];
      });
      if (named == vols.end()) continue;
      NtfsVolCandidate& c = *named;
      // The casts lose nothing, because CalculatedFigures let only counts and ratings through that
      // fit these fields.
      c.filesCount = int32_t(f[3]);
      c.checkCount = int32_t(f[4]);
      c.startPermille = int16_t(f[5]);
      c.startPermille2 = int16_t(f[6]);
      c.refPermille = int16_t(f[7]);
      c.plainRefPermille = int16_t(f[8]);
      c.extraRefPermille = int16_t(f[9]);
      c.foundPermille = int16_t(f[10]);
      c.analysisPermille = int16_t(f[11]);
      c.summaryPermille = int16_t(f[12]);
      c.analysisLoaded = true;
    }
  }

  bool AddVolume(int64_t file, int64_t cluster, int64_t index, int64_t start, int64_t size) {
    // A start of -1 stands for an unknown one and is taken, as is a cluster or index size of 0;
    // the record size must be known.
    if (!SaneRecordSize(file) || !SaneClusterSize(cluster) || !SaneClusterSize(index) || start < -1 || size < 0)
      return false;
    NtfsVolCandidate c;
    c.fileSize = uint32_t(file);
    c.clusterSize = uint32_t(cluster);
    c.indexSize = uint32_t(index);
    c.start = start;
    c.size = c.clusterEnd = size;
    // The distance of the start from the cluster boundary before it: start 0x7E00 with clusters of
    // 0x1000 gives 0xE00. Without a start or a cluster size it is -1.
    c.coffs = start != -1 && cluster ? int32_t(((start % cluster) + cluster) % cluster) : -1;
    NtfsVolAddOrUpdate(*state, c, false);
    return true;
  }

  bool Volumes(const char* text) {
    int32_t refused = 0;
    const ScanLogRecordSink sink = [&](const int64_t* v, int32_t) {
      if (!v) return true;
      if (state->volumes.Count() >= kVolCandidatesCap) return false;
      // An impossible volume is counted and the list goes on. Unlike refused fragments it leaves
      // no place behind, since volumes are named by start and sizes.
      if (!AddVolume(v[0], v[1], v[2], v[3], v[4])) ++refused;
      return true;
    };
    const int32_t got = ScanLogParseRecords(reader_, line_, text, sink, kVolumeFields, 0, nullptr);
    skipped += refused;
    return got >= 0;
  }

  // volume%l="FILE:..; CLUS:..; INDX:..; coffs:..; start:..; size:.."
  bool OneVolume(const char* p) {
    int64_t index = 0;
    int64_t v[6] = {};
    if (!Number(p, index) || index < 0 || !Expect(p, '=') || !Expect(p, '"') || !VolumeFields(p, v)) return false;
    if (sectors_) {
      // In the oldest section the three sizes and the volume's size are in sectors. The start is
      // too, as an unsigned 32-bit number: 0x80000000 with sectors of 512 bytes is 0x10000000000
      // and not a negative position.
      for (int i : {0, 1, 2, 5}) v[i] *= sectorBytes_;
      if (v[4] != -1) v[4] = int64_t(uint32_t(v[4])) * sectorBytes_;
    }
    // A negative cluster size is taken as 0, unknown, so the volume is still added. coffs, v[3],
    // is not passed on.
    return AddVolume(v[0], v[1] < 0 ? 0 : v[1], v[2], v[4], v[5]);
  }

  TextReader* reader_;
  char* line_;
  // Kept in 64 bits so that products with sector numbers are worked out in 64 bits. It is not 0,
  // as both loading functions put 512 in its place, and Finish may divide by it.
  int64_t sectorBytes_;
  // True for the header of version 0x10000 alone. It decides on the cursor's key, the forms a
  // fragment line may have and the unit of positions.
  bool sectors_;
  bool mftRuns_;
  // Read once when the loader is made, so that the setting is the same for all lines of a section.
  bool master_;
  NtfsLogOwnerLines owner_;
  bool blocksRead_ = false;
  std::vector<std::pair<int32_t, int64_t>> badClusters_;  // fragment index, clusters
  std::vector<std::array<int64_t, kCalcFields>> calculated_;

 public:
  // Counts refused lines and also the fragments, volumes and calculated figures refused within
  // lists, so it can be higher than the number of lines.
  int32_t skipped = 0;
};

}  // namespace

// Loads the section whose header stands in line. If there is none, the reader is searched for each
// known header, in the order of kHeaders, and the first one found is taken. Without a reader, a
// line buffer or a section the result comes back with nothing loaded into it, so callers have to
// check its state first.
NtfsLogLoad NtfsScanLoadLog(TextReader* reader, char* line, uint32_t sectorBytes, const NtfsLogOwnerLines& owner) {
  NtfsLogLoad out;
  if (!reader || !line) return out;
  uint32_t version = NtfsScanSectionVersion(line);
  if (version == 0) {
    for (const HeaderVersion& h : kHeaders)
      if (TextReaderFindSection(reader, h.header, line)) {
        version = h.version;
        break;
      }
    if (version == 0) return out;
  }
  Loader loader(reader, line, sectorBytes ? sectorBytes : 512, version, false, owner);
  while (ScanLogNextLine(reader, line))
    if (!loader.Take()) ++loader.skipped;
  // Must come before the state is moved out, as it works on the loader's state and on lists kept
  // only in the loader.
  loader.Finish();
  out.state = std::move(loader.state);
  out.skippedLines = loader.skipped;
  out.deviceText = std::move(loader.deviceText);
  return out;
}

// Does no search of its own: the reader must already stand behind the section's header, and the
// caller tells the version, with 0 for the current one. A version of 0x10000 makes positions count
// in sectors.
MftRunsSection NtfsScanReadMftRunsSection(TextReader* reader, char* line, uint32_t sectorBytes, uint32_t version) {
  MftRunsSection out;
  if (!reader || !line) return out;
  const uint32_t v = version ? version : kNtfsScanVersion;
  // The last argument limits the loader to the MFT-run keys. No owner is given, so track lines,
  // structure groups and raw file runs are not taken.
  Loader loader(reader, line, sectorBytes ? sectorBytes : 512, v, true);
  while (ScanLogNextLine(reader, line))
    if (!loader.Take()) ++loader.skipped;
  loader.Finish();
  out.state = std::move(loader.state);
  out.haveCandidate = loader.haveCandidate;
  out.candidate = loader.candidate;
  out.deviceText = std::move(loader.deviceText);
  out.skippedLines = loader.skipped;
  return out;
}

}  // namespace zova
