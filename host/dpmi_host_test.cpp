/*
 * Drives the DPMI host through a whole machine: each test fills a register record, issues int 31h
 * and checks carry, AX and the result registers. Effects are then confirmed from the other side,
 * by selector moves, reads of emulated memory or services that note their calls. Buffers and
 * records are ordinary C++ objects, addressed through the program's data selector with their
 * pointer as the offset.
 */
#include "host/dpmi_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "host/bios_data.h"
#include "host/machine.h"
#include "host/machine_layout.h"

namespace zova {
namespace {

// Gives each test a fresh machine, so descriptors, blocks and callbacks used up by one test do not
// reach the next.
class DpmiHostTest : public ::testing::Test {
 protected:
  // The record is taken by value and returned, so a caller can reuse its input for further calls.
  DpmiRegs call(uint16_t function, DpmiRegs r = {}) {
    r.setAx(function);
    machine.int31(r);
    return r;
  }
  // Issues 0300h or 0301h with the record at ES:EDI and the stack words at SS:ESP. For 0301h the
  // vector in BL has no effect, and an empty span gives CX = 0, so SS:ESP is not read.
  DpmiRegs callWithRecord(uint16_t function, uint8_t vector, RealModeRegs& rec,
                          std::span<const uint16_t> words = {}) {
    DpmiRegs r;
    r.setBl(vector);
    r.setCx(uint16_t(words.size()));
    r.es = data();
    r.edi = reinterpret_cast<uintptr_t>(&rec);
    r.ss = data();
    r.esp = reinterpret_cast<uintptr_t>(words.data());
    return call(function, r);
  }
  uint16_t data() const { return machine.startupInfo().dataSelector; }
  uint16_t code() const { return machine.startupInfo().codeSelector; }

  // Declared before the machine, which is constructed with it and must be destroyed first.
  ManualClock clock;
  Machine machine{MachineOptions{}, clock, 0};
};

// Checks both halves of a failure, because AX holds an error code only when carry is set.
void ExpectFailure(const DpmiRegs& r, uint16_t code) {
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax(), code);
}

TEST_F(DpmiHostTest, DosBlocksAreHandedOutUntilMemoryRunsOutAndComeBackWhenFreed) {
  constexpr uint16_t kParas = 0x400;  // 16 KiB
  std::vector<std::pair<uint16_t, uint16_t>> blocks;  // segment, selector
  DpmiRegs r;
  for (;;) {
    DpmiRegs in;
    in.setBx(kParas);
    r = call(0x0100, in);
    if (r.carry) break;
    blocks.emplace_back(r.ax(), r.dx());
    // Ends the loop if the allocator should never report that memory is exhausted.
    ASSERT_LT(blocks.size(), 100u);
  }
  ExpectFailure(r, kDosErrInsufficientMemory);
  const uint16_t largest = r.bx();
  // A free block of kParas or more would have satisfied the failed request.
  EXPECT_LT(largest, kParas);
  // Blocks fill the arena without overlapping and never reach video memory.
  ASSERT_EQ(blocks.size(), size_t((kArenaEndSegment - kArenaFirstSegment) / kParas));
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].first, kArenaFirstSegment + i * kParas);
    DpmiRegs base;
    base.setBx(blocks[i].second);
    base = call(0x0006, base);
    // The selector's base must agree with the segment returned beside it: segment 0x2000, for
    // instance, means base 0x20000.
    EXPECT_EQ(DpmiRegs::Pair(base.ecx, base.edx), uint32_t(blocks[i].first) * 16);
  }
  // Takes the whole remainder. This relies on the arena not being an exact multiple of kParas,
  // since a request for 0 paragraphs fails.
  DpmiRegs rest;
  rest.setBx(largest);
  EXPECT_FALSE(call(0x0100, rest).carry);

  // The block's selector reaches exactly its bytes.
  const auto [segment, selector] = blocks[3];
  const uint32_t word = 0x11223344;
  // The block is 0x4000 bytes long, so four bytes at 0x3FFC end on its last byte, 0x3FFF. The
  // refused move below starts at 0x3FFD and would touch 0x4000.
  ASSERT_TRUE(machine.selectorMove(data(), reinterpret_cast<uintptr_t>(&word), selector, kParas * 16 - 4, 4));
  EXPECT_EQ(machine.memory().read32(uint32_t(segment) * 16 + kParas * 16 - 4), word);
  EXPECT_FALSE(machine.selectorMove(data(), reinterpret_cast<uintptr_t>(&word), selector, kParas * 16 - 3, 4));

  DpmiRegs free;
  free.setDx(selector);
  EXPECT_FALSE(call(0x0101, free).carry);
  ExpectFailure(call(0x0101, free), kDpmiErrInvalidSelector);  // twice
  // Everything else in the arena is taken by now, so this succeeds only if the freed block really
  // came back.
  DpmiRegs again;
  again.setBx(kParas);
  again = call(0x0100, again);
  ASSERT_FALSE(again.carry);
  EXPECT_EQ(again.ax(), segment);  // first fit takes the hole

  // The data selector is valid but does not stand for a DOS block, so freeing it must be refused.
  DpmiRegs notBlock;
  notBlock.setDx(data());
  ExpectFailure(call(0x0101, notBlock), kDpmiErrInvalidSelector);
  DpmiRegs none;
  none.setBx(0);
  ExpectFailure(call(0x0100, none), kDpmiErrInvalidValue);
}

TEST_F(DpmiHostTest, DescriptorsTakeABaseAndALimitThatEveryAccessIsCheckedAgainst) {
  DpmiRegs alloc;
  // Two descriptors are requested, but AX returns just the first selector; the second is 8 higher.
  alloc.setCx(2);
  alloc = call(0x0000, alloc);
  ASSERT_FALSE(alloc.carry);
  const uint16_t sel = alloc.ax();

  DpmiRegs set;
  set.setBx(sel);
  DpmiRegs::SetPair(set.ecx, set.edx, 0xB8000);
  ASSERT_FALSE(call(0x0007, set).carry);
  // Limit 0xFFF makes offsets 0 to 0xFFF valid, which is 4 KiB.
  DpmiRegs::SetPair(set.ecx, set.edx, 0xFFF);
  ASSERT_FALSE(call(0x0008, set).carry);
  DpmiRegs get;
  get.setBx(sel);
  get = call(0x0006, get);
  EXPECT_EQ(DpmiRegs::Pair(get.ecx, get.edx), 0xB8000u);

  const uint16_t cell = 0x1F41;
  // The two bytes at 0xFFE and 0xFFF are the last that fit, and land at 0xB8000 + 0xFFE = 0xB8FFE.
  // Starting at 0xFFF, the second byte would pass the limit.
  EXPECT_TRUE(machine.selectorMove(data(), reinterpret_cast<uintptr_t>(&cell), sel, 0xFFE, 2));
  EXPECT_EQ(machine.memory().read16(0xB8FFE), cell);
  EXPECT_FALSE(machine.selectorMove(data(), reinterpret_cast<uintptr_t>(&cell), sel, 0xFFF, 2));
  // The second descriptor of the pair is usable too; with its limit 0 it holds one byte.
  EXPECT_TRUE(machine.selectorMove(data(), reinterpret_cast<uintptr_t>(&cell), uint16_t(sel + 8), 0, 1));
  EXPECT_FALSE(machine.selectorMove(data(), reinterpret_cast<uintptr_t>(&cell), uint16_t(sel + 8), 0, 2));

  struct Case {
    const char* what;
    uint16_t function;
    uint16_t bx;
    uint32_t pair;
    uint16_t error;  // 0: succeeds
  };
  // The pair is the base or limit for 0007h and 0008h; 0006h ignores it on input. In the
  // unused-selector row, sel + 16 is the third selector of a pair, which was never allocated.
  const Case cases[] = {
      {"limit above 1 MiB ends on a page", 0x0008, sel, 0xFFFFFFFF, 0},
      {"limit above 1 MiB off a page", 0x0008, sel, 0x123456, kDpmiErrInvalidValue},
      {"program data keeps its base", 0x0007, data(), 0x1000, kDpmiErrInvalidSelector},
      {"program code keeps its limit", 0x0008, code(), 0xFFF, kDpmiErrInvalidSelector},
      {"selector 0", 0x0006, 0, 0, kDpmiErrInvalidSelector},
      {"unused selector", 0x0006, uint16_t(sel + 16), 0, kDpmiErrInvalidSelector},
      {"program data has base 0", 0x0006, data(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DpmiRegs r;
    r.setBx(c.bx);
    DpmiRegs::SetPair(r.ecx, r.edx, c.pair);
    r = call(c.function, r);
    EXPECT_EQ(r.carry, c.error != 0);
    if (c.error) {
      EXPECT_EQ(r.ax(), c.error);
    }
  }
  DpmiRegs zero;
  zero.setCx(0);
  ExpectFailure(call(0x0000, zero), kDpmiErrInvalidValue);
}

TEST_F(DpmiHostTest, VectorsReadTheTableAndOnlyCodeSelectorsBecomeHandlers) {
  DpmiRegs rm;
  rm.setBl(0x13);  // served by the machine
  rm = call(0x0200, rm);
  EXPECT_EQ(rm.cx(), kRomSegment);
  // Served vectors have one stub each, placed by vector number, whereas unserved ones such as 60h
  // share the default IRET.
  EXPECT_EQ(rm.dx(), kServiceStubOffset + 0x13);
  rm.setBl(0x60);
  rm = call(0x0200, rm);
  EXPECT_EQ(rm.dx(), kDefaultIretOffset);

  DpmiRegs get;
  get.setBl(9);
  const DpmiRegs old = call(0x0204, get);
  ASSERT_FALSE(old.carry);
  // The default handler belongs to the host, so its selector must differ from the program's own.
  EXPECT_NE(old.cx(), code());

  DpmiRegs set;
  set.setBl(9);
  set.setCx(code());
  // The value needs more than 32 bits, so a host that cut the offset to a 32-bit register would
  // fail the comparison below.
  set.edx = 0x5555AAAA1234;  // offsets are pointer-sized
  EXPECT_FALSE(call(0x0205, set).carry);
  EXPECT_EQ(machine.protectedModeVector(9).offset, set.edx);
  set.setCx(data());
  ExpectFailure(call(0x0205, set), kDpmiErrInvalidSelector);

  // The old handler can be put back.
  DpmiRegs restore = old;
  // CX and EDX still hold the handler as 0204h returned it, which is the form 0205h takes.
  restore.setBl(9);
  EXPECT_FALSE(call(0x0205, restore).carry);
  const DpmiRegs now = call(0x0204, get);
  EXPECT_EQ(now.cx(), old.cx());
  EXPECT_EQ(now.edx, old.edx);
}

TEST_F(DpmiHostTest, SimulatedInterruptRunsWhatTheVectorPointsAt) {
  int calls = 0;
  machine.setInterruptService(0x21, [&](RealModeRegs& r) {
    ++calls;
    EXPECT_EQ(r.ah(), 0x30);
    r.setAx(0x0007);
    // This carry must come back in the record, while the carry of the int 31h call itself stays
    // clear because the interrupt was carried out.
    r.setCarry(true);  // the service's own failure
  });
  RealModeRegs rec{};
  rec.setAx(0x3000);
  DpmiRegs r = callWithRecord(0x0300, 0x21, rec);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rec.ax(), 0x0007);
  EXPECT_TRUE(rec.carry());

  // A vector on an IRET leaves the record as it was: the default one, and the
  // stub of a service that was withdrawn.
  machine.setInterruptService(0x33, nullptr);
  // Recognisable values in AX and the flags make a change to the record show up in the byte
  // comparison.
  RealModeRegs before{};
  before.setAx(0x1234);
  before.flags = 0x0202;
  for (uint8_t vector : {uint8_t(0x60), uint8_t(0x33)}) {
    RealModeRegs same = before;
    EXPECT_FALSE(callWithRecord(0x0300, vector, same).carry);
    EXPECT_EQ(std::memcmp(&same, &before, sizeof same), 0);
  }

  // Code the machine does not know is refused, and the record is untouched.
  WriteVector(machine.memory(), 0x61, 0x1234, 0x5678);
  // The vector now points at 1234:5678, where nothing is registered. The call itself fails here,
  // unlike an IRET, which counts as a call that was made.
  RealModeRegs untouched = before;
  ExpectFailure(callWithRecord(0x0300, 0x61, untouched), kDpmiErrUnsupported);
  EXPECT_EQ(std::memcmp(&untouched, &before, sizeof untouched), 0);

  // So is a record the selector cannot reach.
  DpmiRegs bad;
  bad.setBl(0x21);
  // A selector that was not handed out; the offset is good, so the selector alone causes the
  // failure.
  bad.es = 0x1234;
  bad.edi = reinterpret_cast<uintptr_t>(&rec);
  ExpectFailure(call(0x0300, bad), kDpmiErrInvalidSelector);
  // Still 1: the host checks the record before it runs the service on vector 21h.
  EXPECT_EQ(calls, 1);

  // When the program points a vector at served code, that code runs.
  machine.setRealModeEntry(0xC800, 0x0003, [&](RealModeRegs& rr, std::span<const uint16_t>) { rr.setBx(0xBEEF); });
  // Changing the table entry is enough, since the vector is looked up when the interrupt is
  // simulated.
  WriteVector(machine.memory(), 0x2F, 0xC800, 0x0003);
  EXPECT_FALSE(callWithRecord(0x0300, 0x2F, rec).carry);
  EXPECT_EQ(rec.bx(), 0xBEEF);
}

TEST_F(DpmiHostTest, FarCallFindsEntryPointsByLinearAddressAndPassesTheStackWords) {
  std::vector<uint16_t> seen;
  machine.setRealModeEntry(0xC800, 0x0010, [&](RealModeRegs& r, std::span<const uint16_t> stack) {
    seen.assign(stack.begin(), stack.end());
    r.setAx(0x0001);
  });
  RealModeRegs rec{};
  // Both forms give linear 0xC8010, as 0xC801 * 16 + 0 equals 0xC800 * 16 + 0x10.
  rec.cs = 0xC801;  // C801:0000 is C800:0010
  rec.ip = 0x0000;
  const uint16_t words[] = {0x0040, 0x1234};
  EXPECT_FALSE(callWithRecord(0x0301, 0, rec, words).carry);
  // The words must arrive in the order they had in the program's buffer.
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x0040, 0x1234}));
  EXPECT_EQ(rec.ax(), 0x0001);

  // Same segment as the registered entry but a different offset, so a match on the segment alone
  // would be caught.
  RealModeRegs unknown{};
  unknown.cs = 0xC800;
  unknown.ip = 0x0020;
  const RealModeRegs before = unknown;
  ExpectFailure(callWithRecord(0x0301, 0, unknown), kDpmiErrUnsupported);
  EXPECT_EQ(std::memcmp(&unknown, &before, sizeof unknown), 0);

  // An entry can be withdrawn.
  machine.setRealModeEntry(0xC800, 0x0010, nullptr);
  ExpectFailure(callWithRecord(0x0301, 0, rec), kDpmiErrUnsupported);

  // 257 words, one over the maximum. The count is checked before the entry point is looked up, so
  // the error differs from the one for the withdrawn entry.
  std::vector<uint16_t> tooMany(DpmiHost::kMaxStackWords + 1);
  ExpectFailure(callWithRecord(0x0301, 0, rec, tooMany), kDpmiErrInvalidValue);
}

// Serves only as a non-null address to register; no test here calls it.
void CallbackProc(DpmiRegs&) {}

TEST_F(DpmiHostTest, CallbacksAreRecordedAtDistinctAddressesUntilTheyRunOut) {
  RealModeRegs record{};
  DpmiRegs r;
  r.ds = code();
  r.esi = reinterpret_cast<uintptr_t>(&CallbackProc);
  r.es = data();
  r.edi = reinterpret_cast<uintptr_t>(&record);
  std::set<uint32_t> addresses;
  // The same request is repeated on purpose: equal procedures and records still get a slot each.
  for (size_t i = 0; i < DpmiHost::kCallbacks; ++i) {
    const DpmiRegs got = call(0x0303, r);
    ASSERT_FALSE(got.carry);
    // Collected as linear addresses, because different segment:offset pairs could name the same
    // place.
    addresses.insert(RealAddress(got.cx(), got.dx()));
    const RealModeCallback* cb = machine.realModeCallback(got.cx(), got.dx());
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->procedure, r.esi);
    EXPECT_EQ(cb->record, r.edi);
  }
  EXPECT_EQ(addresses.size(), DpmiHost::kCallbacks);
  ExpectFailure(call(0x0303, r), kDpmiErrCallbackUnavailable);
  // One byte past a callback's address is not an entry point, even though its slot is in use.
  EXPECT_EQ(machine.realModeCallback(kRomSegment, kCallbackOffset + 1), nullptr);

  DpmiRegs notCode = r;
  notCode.ds = data();
  // All slots are taken at this point, so this also shows that the selector is checked before a
  // free slot is sought.
  ExpectFailure(call(0x0303, notCode), kDpmiErrInvalidSelector);
}

TEST_F(DpmiHostTest, PhysicalMappingStaysInsideTheEmulatedMemory) {
  struct Case {
    uint32_t physical, size;
    bool ok;
  };
  // The boundary rows sit at the end of memory: one byte at kSize - 1 fits, two do not. The row
  // with 0xFFFFFFFF and size 2 would pass a check whose 32-bit sum wrapped round to 1.
  const Case cases[] = {
      {0xB8000, 0x1000, true},
      {LowMemory::kSize - 1, 1, true},
      {LowMemory::kSize - 1, 2, false},
      {LowMemory::kSize, 1, false},
      {0xFFFFFFFF, 2, false},
      {0x1000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.physical);
    DpmiRegs r;
    DpmiRegs::SetPair(r.ebx, r.ecx, c.physical);
    DpmiRegs::SetPair(r.esi, r.edi, c.size);
    const DpmiRegs mapped = call(0x0800, r);
    EXPECT_EQ(mapped.carry, !c.ok);
    // A successful call returns the address in BX:CX and a failed one the error in AX, so one
    // comparison covers both.
    EXPECT_EQ(c.ok ? DpmiRegs::Pair(mapped.ebx, mapped.ecx) : mapped.ax(),
              c.ok ? c.physical : kDpmiErrInvalidValue);
  }
  DpmiRegs unmap;
  // The table above mapped this address once, so the first unmap uses up that mapping and the
  // second finds none.
  DpmiRegs::SetPair(unmap.ebx, unmap.ecx, 0xB8000);
  EXPECT_FALSE(call(0x0801, unmap).carry);
  ExpectFailure(call(0x0801, unmap), kDpmiErrInvalidLinearAddress);
}

TEST_F(DpmiHostTest, LockingAlwaysSucceedsAndUnknownFunctionsFail) {
  DpmiRegs r;
  // An address in the program's own memory, which may need more than 32 bits; locking accepts it
  // without looking at the range.
  DpmiRegs::SetPair(r.ebx, r.ecx, reinterpret_cast<uintptr_t>(this));
  DpmiRegs::SetPair(r.esi, r.edi, 64);
  EXPECT_FALSE(call(0x0600, r).carry);
  EXPECT_FALSE(call(0x0601, r).carry);
  // These numbers have no case in the dispatcher, so the remaining register contents do not
  // matter.
  ExpectFailure(call(0x0302, r), kDpmiErrUnsupported);
  ExpectFailure(call(0x0400, r), kDpmiErrUnsupported);
}

}  // namespace
}  // namespace zova
