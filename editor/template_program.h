#pragma once
// A compiled template: the record that one "[name]" block of a template file
// becomes, holding its program of nodes. Operands of fields and display
// attributes share one encoding: 0..0x3FFFFFFF is a constant, a negative
// value -n reads variable n, and bit 30 marks the index of an expression
// node in its other bits.
#include <cstdint>
#include <string>
#include <vector>

namespace zova {

// Node kind bits owned by the compiler (the bits from 20 up are the field
// flags of editor_field.h).
constexpr uint32_t kNodeOperatorMask = 0x1F;
constexpr uint32_t kNodeVariable = 0x20;
constexpr uint32_t kNodeStoresFollow = 0x40;
constexpr uint32_t kNodeStore = 0x80;
constexpr uint32_t kNodeCopy = 0x100;
constexpr uint32_t kNodeJumpIfFalse = 0x200;
constexpr uint32_t kNodeJump = 0x400;
constexpr uint32_t kNodeOperator = 0x800;
constexpr uint32_t kNodeEndOfRow = 0x1000;
constexpr uint32_t kNodeDisplayItem = 0x2000;
constexpr uint32_t kNodeSequential = 0x8000;
constexpr uint32_t kNodeCompilerBits = 0xFFFF;

constexpr int32_t kOperandExpression = 0x40000000;
constexpr int32_t kOperandConstantMax = 0x3FFFFFFF;

// One piece of a bit-slice field; each number is an operand (a constant or
// a variable).
struct TemplateSlicePiece {
  int32_t byteOffset = 0;
  int32_t bitOffset = 0;
  int32_t length = 0;
  bool inBits = false;
};

struct TemplateNode {
  uint32_t kind = 0;
  int32_t a = 0;
  int32_t b = 0;
  uint32_t next = 0;
  int32_t x = 0;
  int32_t w = 0;
  int32_t c = 0;
  uint32_t format = 0;  // offset into the program's texts, 0 none
  std::vector<uint8_t> data;  // inline constant bytes
  std::vector<TemplateSlicePiece> pieces;
};

enum TemplateSection : int { kSectionCalcSize = 0, kSectionLoad = 1, kSectionFlush = 2, kSectionDisplay = 3 };
constexpr int kTemplateSections = 4;

struct TemplateSectionRange {
  uint32_t start = 0;
  uint32_t end = 0;  // 0: absent
};

// The program: node 0 and text offset 0 never name anything.
struct TemplateProgram {
  std::vector<TemplateNode> nodes = std::vector<TemplateNode>(1);
  std::string texts = std::string(1, '\0');
};

constexpr int kTemplateNameBytes = 127;
constexpr int kTemplateGuidBytes = 16;

struct TemplateRecord {
  uint8_t guid[kTemplateGuidBytes] = {};
  bool noFlow = true;
  int32_t recordSize = 0;
  int32_t useFlags = 1;
  bool offsetRelative = false;
  bool bigEndian = false;
  std::string header;
  std::string name;
  TemplateSectionRange sections[kTemplateSections];
  bool hasProgram = false;  // false: the template is empty and is dropped
  TemplateProgram program;
  int32_t userVariableCount = 0;
  char menuHotkey[3] = {};
};

// The first 8 bytes of a node's inline constant, little-endian, zero-filled.
inline int64_t TemplateNodeConstant(const TemplateNode& node) {
  uint64_t value = 0;
  for (size_t i = 0; i < node.data.size() && i < 8; ++i) value |= uint64_t(node.data[i]) << (8 * i);
  return int64_t(value);
}

constexpr bool TemplateGuidIsZero(const uint8_t* guid) {
  for (int i = 0; i < kTemplateGuidBytes; ++i)
    if (guid[i]) return false;
  return true;
}

}  // namespace zova
