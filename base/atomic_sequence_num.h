// A thread-safe counter handing out 0, 1, 2, ... (ids for child hosts,
// channel names and the like).
#ifndef BASE_ATOMIC_SEQUENCE_NUM_H_
#define BASE_ATOMIC_SEQUENCE_NUM_H_

#include <atomic>

namespace base {

class AtomicSequenceNumber {
 public:
  constexpr AtomicSequenceNumber() = default;
  AtomicSequenceNumber(const AtomicSequenceNumber&) = delete;
  AtomicSequenceNumber& operator=(const AtomicSequenceNumber&) = delete;

  // Returns an increasing value, starting at 0.
  int GetNext() { return seq_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int> seq_{0};
};

}  // namespace base

#endif  // BASE_ATOMIC_SEQUENCE_NUM_H_
