// Single directory entries: scores, checksums and long names.
#include "fs/fat/fat_dir_entry.h"

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "fs/fat/fat_entry_builders.h"
#include "fs/fat/fat_lfn.h"

namespace zova {
namespace {

using test::EntryBytes;
using test::LfnEntry;
using test::NamedEntries;
using test::ShortEntry;
using test::kSomeDosTime;

// Cluster 1001 in the score table is the first one past this limit.
constexpr uint64_t kHighest = 1000;

// Takes its entry by value, so the caller's live entry stays intact for comparison. The
// overwritten first name byte cannot be read back from the result, so a checksum over it needs a
// substitute.
EntryBytes Deleted(EntryBytes e) {
  e[0] = kFatNameDeleted;
  return e;
}

TEST(FatDirEntry, FirstClusterJoinsBothWords) {
  // The high word 0012h is read at offset 20 and the low word ABCDh at offset 26; joined the wrong
  // way round they would give ABCD0012h.
  EXPECT_EQ(FatDirEntryFirstCluster(ShortEntry("A          ", kFatAttrArchive, 0x0012ABCD, 1).data()), 0x0012ABCDu);
  EXPECT_TRUE(FatDirEntryIsDeleted(Deleted(ShortEntry("A          ", 0, 0, 0)).data()));
}

TEST(FatDirEntry, ChecksumOfADeletedNameUsesTheSubstitute) {
  const EntryBytes live = ShortEntry("DELETE~1TXT", kFatAttrArchive, 5, 700);
  const EntryBytes gone = Deleted(live);
  EXPECT_EQ(FatShortNameChecksum(gone.data(), 'D'), FatShortNameChecksum(live.data(), 0));
  // These sums are certain to differ: each step rotates the running sum and adds a byte, both
  // reversible modulo 256, so starting from E5h instead of 44h ('D') still shows at the end.
  EXPECT_NE(FatShortNameChecksum(gone.data(), 0), FatShortNameChecksum(live.data(), 0));
  // A real first character E5h is stored, and summed, as 05h.
  EntryBytes e5 = live;
  e5[0] = kFatNameE5;
  EXPECT_EQ(FatShortNameChecksum(gone.data(), kFatNameDeleted), FatShortNameChecksum(e5.data(), 0));
}

TEST(FatDirEntry, LongNameEntryInfo) {
  const FatLfnInfo info = FatLfnEntryInfo(LfnEntry(0x41, 0x5A, u"deleted").data());
  EXPECT_EQ(info.checksum, 0x5A);
  // The first unit 'd' (64h) is below 80h, so it is upper-cased by arithmetic and needs no code
  // page. That is why this check can come before the code page setup.
  EXPECT_EQ(info.firstChar, 'D');
  // Beyond ASCII: the upper case in the OEM code page (CP850), or "_" where it has none.
  CodepageDefaultsInit();
  // U+00E9 is upper-cased to U+00C9 first, and CP850 holds that at 90h.
  EXPECT_EQ(FatLfnEntryInfo(LfnEntry(0x41, 0x5A, u"\u00e9t\u00e9").data()).firstChar, 0x90);
  EXPECT_EQ(FatLfnEntryInfo(LfnEntry(0x41, 0x5A, u"\u65e5\u672c").data()).firstChar, '_');
  EXPECT_EQ(FatLfnEntryInfo(ShortEntry("A          ", 0, 0, 0).data()).checksum, kFatNoChecksum);
}

// One row of the score table; the text in `what` is printed when the row fails.
struct ScoreCase {
  const char* what;
  EntryBytes entry;
  FatEntryScore expected;
};

EntryBytes WithAttributes(EntryBytes e, uint8_t bits) {
  e[fat_entry::kAttributes] |= bits;
  return e;
}

// The four bytes cover the time word at offset 14 and the date word at 16, so the date belongs in
// the high half of `created`.
EntryBytes WithCreated(EntryBytes e, uint32_t created) {
  StoreLe32(e.data() + fat_entry::kCreateTime, created);
  return e;
}

// Sets the upper byte of the little-endian word, so a high word of 0 becomes 1000h. That hits the
// F000h mask, which is tested before the cluster is compared with the highest.
EntryBytes WithHighTopBits(EntryBytes e) {
  e[fat_entry::kClusterHigh + 1] = 0x10;
  return e;
}

// Offset 26 holds the low cluster word in a short entry, but in a long-name entry any value other
// than 0 there is a fault.
EntryBytes WithCluster(EntryBytes e, uint16_t word) {
  StoreLe16(e.data() + fat_lfn::kCluster, word);
  return e;
}

TEST(FatDirEntry, Scores) {
  const EntryBytes file = ShortEntry("README  TXT", kFatAttrArchive, 5, 68);
  const EntryBytes dir = ShortEntry("DOCS       ", kFatAttrDirectory, 9, 0);
  // Only the four month bits, 21 to 24, are replaced. Day, hour, minute and seconds keep their
  // plausible values, so the month alone decides the result.
  const uint32_t month13 = (kSomeDosTime & ~(0xFu << 21)) | (13u << 21);
  // Most rows change one property of a good entry. The deleted twins show that a fault which makes
  // a live entry invalid is mostly just neutral once the entry is deleted. A deleted directory may
  // also keep a size: 512 still scores good, while 2800001h is one byte over kFatMaxDirSize.
  const ScoreCase cases[] = {
      {"a plain file", file, kFatEntryGood},
      {"a plain directory", dir, kFatEntryGood},
      {"an empty file", ShortEntry("EMPTY   TXT", kFatAttrArchive, 0, 0), kFatEntryNeutral},
      {"a live directory with a size", ShortEntry("DOCS       ", kFatAttrDirectory, 9, 512), kFatEntryInvalid},
      {"a deleted directory with a size", Deleted(ShortEntry("DOCS       ", kFatAttrDirectory, 9, 512)),
       kFatEntryGood},
      {"a deleted directory too large", Deleted(ShortEntry("DOCS       ", kFatAttrDirectory, 9, 0x2800001)),
       kFatEntryNeutral},
      {"a directory without cluster", ShortEntry("DOCS       ", kFatAttrDirectory, 0, 0), kFatEntryInvalid},
      {"a size without cluster", ShortEntry("README  TXT", kFatAttrArchive, 0, 68), kFatEntryInvalid},
      {"deleted, a size without cluster", Deleted(ShortEntry("README  TXT", kFatAttrArchive, 0, 68)),
       kFatEntryNeutral},
      {"a cluster without size", ShortEntry("README  TXT", kFatAttrArchive, 5, 0), kFatEntryInvalid},
      {"an embedded space", ShortEntry("AB CD   TXT", kFatAttrArchive, 5, 68), kFatEntryDoubtful},
      {"a space in the extension", ShortEntry("ABCD    T X", kFatAttrArchive, 5, 68), kFatEntryDoubtful},
      {"a lower-case first byte", ShortEntry("readme  TXT", kFatAttrArchive, 5, 68), kFatEntryInvalid},
      {"a space first", ShortEntry(" EADME  TXT", kFatAttrArchive, 5, 68), kFatEntryInvalid},
      {"a lower-case byte inside", ShortEntry("READMe  TXT", kFatAttrArchive, 5, 68), kFatEntryInvalid},
      {"deleted, a lower-case byte inside", Deleted(ShortEntry("READMe  TXT", kFatAttrArchive, 5, 68)),
       kFatEntryNeutral},
      {"a forbidden byte", ShortEntry("READ*E  TXT", kFatAttrArchive, 5, 68), kFatEntryInvalid},
      {"a cluster past the highest", ShortEntry("README  TXT", kFatAttrArchive, 1001, 68), kFatEntryInvalid},
      {"top bits of the high word", WithHighTopBits(file), kFatEntryInvalid},
      {"no write time", ShortEntry("README  TXT", kFatAttrArchive, 5, 68, 0), kFatEntryDoubtful},
      {"month 13", ShortEntry("README  TXT", kFatAttrArchive, 5, 68, month13), kFatEntryDoubtful},
      {"a bad creation time", WithCreated(file, month13), kFatEntryDoubtful},
      {"reserved attribute bits", WithAttributes(file, 0x40), kFatEntryDoubtful},
      {"a byte in A0h-EFh", ShortEntry("R\xC9" "ADME  TXT", kFatAttrArchive, 5, 68), kFatEntryDoubtful},
      {"a bracket", ShortEntry("READ[E  TXT", kFatAttrArchive, 5, 68), kFatEntryDoubtful},
      {"a volume label", ShortEntry("FLOPPY144  ", kFatAttrVolume, 0, 0), kFatEntryNeutral},
      {"a label with a cluster", ShortEntry("FLOPPY144  ", kFatAttrVolume, 3, 0), kFatEntryInvalid},
      {"a label that is a directory", ShortEntry("FLOPPY144  ", kFatAttrVolume | kFatAttrDirectory, 0, 0),
       kFatEntryInvalid},
      {"a long-name entry", LfnEntry(0x41, 1, u"x"), kFatEntryNeutral},
      {"a long-name entry with a cluster", WithCluster(LfnEntry(0x41, 1, u"x"), 7), kFatEntryInvalid},
  };
  // Passing kFatNoChecksum closes the early return for a matching long name, so the name, cluster
  // range and date checks really run.
  for (const ScoreCase& c : cases)
    EXPECT_EQ(FatCheckDirEntry(c.entry.data(), kHighest, kFatNoChecksum, 0), c.expected) << c.what;
}

TEST(FatDirEntry, MatchingLongNameMakesAnEntryGood) {
  // mtools and Windows keep lower-case bytes out of short names, but a
  // checksum match vouches for whatever the bytes are.
  const EntryBytes odd = ShortEntry("READMe  TXT", kFatAttrArchive, 5, 68);
  const uint8_t sum = FatShortNameChecksum(odd.data(), 0);
  // 'R' has no effect here, because a substitute replaces only a first byte E5h. The match returns
  // before the 'e' at index 5 is looked at.
  EXPECT_EQ(FatCheckDirEntry(odd.data(), kHighest, sum, 'R'), kFatEntryGood);
  // With a sum that does not match, the ordinary name checks run again and the lower-case 'e'
  // makes the live entry invalid.
  EXPECT_EQ(FatCheckDirEntry(odd.data(), kHighest, uint8_t(sum + 1), 'R'), kFatEntryInvalid);

  EntryBytes withNul = ShortEntry("READ ME TXT", kFatAttrArchive, 5, 68);
  withNul[4] = 0;
  // The sum is taken after the NUL is written, so it does match. The entry is still refused,
  // because a NUL among the 11 name bytes overrides a match.
  EXPECT_EQ(FatCheckDirEntry(withNul.data(), kHighest, FatShortNameChecksum(withNul.data(), 0), 0), kFatEntryInvalid);

  // A deleted entry matches with the first character of its long name.
  const EntryBytes live = ShortEntry("DELETE~1TXT", kFatAttrArchive, 5, 700);
  const EntryBytes gone = Deleted(live);
  // With 'D' put back for E5h, the sum equals that of the live name. Size 700 with cluster 5 has
  // already passed the checks that come before the match.
  EXPECT_EQ(FatCheckDirEntry(gone.data(), kHighest, FatShortNameChecksum(live.data(), 0), 'D'), kFatEntryGood);
  // The empty file keeps its neutral score without a long name only.
  const EntryBytes empty = ShortEntry("EMPTY   TXT", kFatAttrArchive, 0, 0);
  EXPECT_EQ(FatCheckDirEntry(empty.data(), kHighest, FatShortNameChecksum(empty.data(), 0), 'E'), kFatEntryGood);
}

// `entries` must hold at least one whole entry, with the short one last: its index is size / 32 -
// 1, which would wrap around for an empty vector.
std::u16string Assemble(const std::vector<uint8_t>& entries, int checksum, bool strict) {
  // One unit more than the longest name leaves room for the closing NUL, which is checked at
  // out[n].
  char16_t out[kFatLongNameMax + 1];
  const int n = FatLongNameAssemble(entries, entries.size() / 32 - 1, out, checksum, strict);
  EXPECT_EQ(out[n], 0);
  return std::u16string(out, size_t(n));
}

TEST(FatLongName, AssemblesInOrderUpToTheNul) {
  const std::u16string name = u"A long file name with spaces.txt";
  const EntryBytes shortEntry = ShortEntry("ALONGF~1TXT", kFatAttrArchive, 5, 1500);
  const std::vector<uint8_t> entries = NamedEntries(name, shortEntry);
  EXPECT_EQ(Assemble(entries, kFatAnyChecksum, true), name);
  EXPECT_EQ(Assemble(entries, FatShortNameChecksum(shortEntry.data(), 0), true), name);
  // Adding 1 gives a sum that is certain to be wrong, and the cast wraps FFh to 00h so that it
  // remains a byte value.
  EXPECT_EQ(Assemble(entries, uint8_t(FatShortNameChecksum(shortEntry.data(), 0) + 1), true), u"");
  // A name of exactly 26 units has no NUL: the end flag ends it.
  const std::u16string exact = u"abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(Assemble(NamedEntries(exact, shortEntry), kFatAnyChecksum, true), exact);
}

TEST(FatLongName, TwentyPartsAreCutTo255) {
  std::u16string name;
  // Makes 260 units, five more than fit. Neighbouring parts hold a to m and n to z in turn, so two
  // of them in the wrong order would show.
  for (int i = 0; i < 20 * 13; ++i) name += char16_t('a' + i % 26);
  const std::vector<uint8_t> entries = NamedEntries(name, ShortEntry("LONGNA~1TXT", kFatAttrArchive, 5, 1));
  EXPECT_EQ(Assemble(entries, kFatAnyChecksum, true), name.substr(0, kFatLongNameMax));
}

TEST(FatLongName, AForeignChecksumEndsTheName) {
  const std::u16string name = u"Deleted long name document.txt";
  std::vector<uint8_t> entries = NamedEntries(name, ShortEntry("DELETE~1TXT", kFatAttrArchive, 5, 1300));
  // Flipping all the bits guarantees a different checksum. Parts are stored last first, so the
  // part next to the short entry is the first one, and its 13 units are all that is expected.
  entries[32 + fat_lfn::kChecksum] ^= 0xFF;  // the middle of three parts
  EXPECT_EQ(Assemble(entries, kFatAnyChecksum, true), name.substr(0, 13));
}

TEST(FatLongName, DeletedPartsNeedTheLenientWalk) {
  std::vector<uint8_t> entries = NamedEntries(u"deleted-file.txt", ShortEntry("DELETE~1TXT", kFatAttrArchive, 5, 700));
  // The mark overwrites each part's sequence byte, losing both its number and its last-part flag.
  // The lenient walk must still rebuild the 16 units from two parts.
  for (size_t at = 0; at < entries.size(); at += 32) entries[at] = kFatNameDeleted;
  EXPECT_EQ(Assemble(entries, kFatAnyChecksum, true), u"");
  EXPECT_EQ(Assemble(entries, kFatAnyChecksum, false), u"deleted-file.txt");
}

// The short entry has index 0, so nothing lies before it to walk; the result must be an empty,
// terminated name even in lenient mode.
TEST(FatLongName, NoneInFrontOfTheFirstEntry) {
  const EntryBytes e = ShortEntry("README  TXT", kFatAttrArchive, 5, 68);
  const std::vector<uint8_t> entries(e.begin(), e.end());
  EXPECT_EQ(Assemble(entries, kFatAnyChecksum, false), u"");
}

}  // namespace
}  // namespace zova
