/*
 * Runs the page classifier over an in-memory image at 512-byte steps and serves the accepted pages
 * by index and by position. The constructor does all the classifying, and it appends in ascending
 * position, the order the position lookup depends on. The fake scan gives the module out for the
 * ReFS kind alone. It keeps a plain pointer and does not free it, so the module has to outlive the
 * scan.
 */
#pragma once
// Test support: the ReFS pages of an image found as the scanner finds them
// (every sector classified), offered to the volume as a device scan's ReFS
// module, and a device scan that holds that module.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fs/refs/refs_found_pages.h"
#include "fs/refs/refs_params.h"
#include "volume/scan_results_test_support.h"

namespace zova::refs_test {

class ClassifiedPages : public ScanModule, public RefsFoundPageTable {
 public:
  struct Entry {
    int64_t position = 0;
    RefsPageInfo info;
    std::vector<uint64_t> children;
  };
  explicit ClassifiedPages(std::span<const uint8_t> bytes) {
    std::vector<uint64_t> children(kRefsMaxChildren);
    // Offsets inside an already accepted page are tried too. Near the end the window shrinks, and
    // a tail below the classifier's minimum is left out.
    for (size_t at = 0; at + kRefsClassifyMinBytes <= bytes.size(); at += 512) {
      RefsPageInfo info;
      uint32_t count = 0;
      const size_t length = std::min<size_t>(bytes.size() - at, kRefsClassifyMaxBytes);
      if (!RefsClassifyMetadataPage(bytes.subspan(at, length), info, count, children)) continue;
      // The scratch vector is shared by all pages, so only its first count entries belong to this
      // one.
      pages.push_back(Entry{int64_t(at), info, std::vector<uint64_t>(children.begin(), children.begin() + count)});
    }
  }
  int32_t FoundPageCount() const override { return int32_t(pages.size()); }
  RefsFoundPage FoundPage(int32_t n) const override {
    if (n < 0 || n >= FoundPageCount()) return {};
    const Entry& e = pages[size_t(n)];
    return RefsFoundPage{e.position, e.info, e.children};
  }
  int32_t FoundPageAt(int64_t position) const override {
    // With pages at 512 and 4096, asking for 1024 lands on 4096, which is not equal, so the answer
    // is -1.
    const auto it = std::lower_bound(pages.begin(), pages.end(), position,
                                     [](const Entry& e, int64_t p) { return e.position < p; });
    return it != pages.end() && it->position == position ? int32_t(it - pages.begin()) : -1;
  }
  // Of the volume's version, and in version 3 of its signature.
  bool FoundPageFits(const RefsParams& p, int32_t n) const override {
    if (n < 0 || n >= FoundPageCount()) return false;
    const RefsPageInfo& i = pages[size_t(n)].info;
    // Both sides become bool first, as the masked flag need not equal 1.
    return bool(i.flags & kRefsInfoV3) == bool(p.version3) && (!p.version3 || i.volumeSignature == p.volumeSignature);
  }
  int32_t Kind() const override { return kRefsScanKind; }
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  int64_t ItemField(int32_t, int32_t) const override { return 0; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
  void ClearFragmentMarks() override {}

  std::vector<Entry> pages;  // by position
};

class ScanWithRefs : public test::FakeScan {
 public:
  explicit ScanWithRefs(ScanModule* refs) : module_(refs) {}
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kRefsScanKind ? module_ : nullptr;
  }

 private:
  ScanModule* module_;
};

}  // namespace zova::refs_test
