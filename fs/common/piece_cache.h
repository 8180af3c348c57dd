#pragma once
// Pieces of a volume's bytes kept in memory by their byte position, within
// a budget, the least recently used dropped first. Each piece carries a tag
// word its owner gives a meaning to, and may carry what the owner made of
// its bytes: an owner that keeps the bytes there may release them.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zova {

class PieceCache {
 public:
  struct Piece {
    int64_t position = 0;
    size_t size = 0;  // what the budget counts, also once the bytes are released
    std::vector<uint8_t> bytes;
    uint32_t tag = 0;
    std::shared_ptr<const void> made;
  };

  explicit PieceCache(size_t budgetBytes) : budget_(budgetBytes) {}
  // The piece at the position when it holds size bytes, made the most
  // recently used; null otherwise.
  Piece* Find(int64_t position, size_t size);
  // Replaces what was kept at the position; null when the piece exceeds the
  // whole budget.
  Piece* Insert(int64_t position, const uint8_t* bytes, size_t size);
  void Erase(int64_t position);
  void Clear();
  size_t budget() const { return budget_; }

 private:
  size_t budget_;
  size_t held_ = 0;
  std::list<Piece> pieces_;  // most recently used first
  std::unordered_map<int64_t, std::list<Piece>::iterator> index_;
};

}  // namespace zova
