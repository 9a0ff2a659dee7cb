#pragma once
// Where the reader makes the events of a file: one arena per file, filled one event after
// another in blocks of 64 KiB. The shared_ptr of every event is an alias of the arena's own, so
// an event costs no heap call and no control block, and an event that someone still holds
// keeps its whole file's events alive. A note-on holds its note-off from the same file without
// owning it (owning it would keep the arena alive through itself).
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Midi {
class MidiEvent;
}

namespace Midi::detail {

class EventArena {
 public:
  EventArena() = default;
  EventArena(const EventArena&) = delete;
  EventArena& operator=(const EventArena&) = delete;
  ~EventArena();

  // An arena that knows its own owner, for the note-offs that its note-ons hand out.
  static std::shared_ptr<EventArena> Create();
  std::shared_ptr<EventArena> Owner() const { return self_.lock(); }
  // True when `p` shares the arena's ownership.
  template <typename T>
  bool Owns(const std::shared_ptr<T>& p) const {
    return !p.owner_before(self_) && !self_.owner_before(p);
  }

  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    static_assert(alignof(T) <= kAlign, "arena objects are 16-byte aligned");
    void* memory = Allocate(sizeof(T));
    events_.emplace_back(nullptr);  // room first, so that recording the event cannot fail
    T* event = new (memory) T(std::forward<Args>(args)...);
    events_.back() = event;
    return event;
  }

 private:
  static constexpr std::size_t kAlign = 16;
  static constexpr std::size_t kBlock = 64 * 1024;  // small enough to come from the heap

  void* Allocate(std::size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes) Grow(bytes);
    void* p = next_;
    next_ += bytes;
    return p;
  }
  void Grow(std::size_t bytes);

  char* next_ = nullptr;
  char* end_ = nullptr;
  std::vector<void*> blocks_;
  std::vector<MidiEvent*> events_;  // to destroy, last made first; null: construction failed
  std::weak_ptr<EventArena> self_;
};

// Makes events in an arena, or each on its own when there is none.
struct EventMaker {
  const std::shared_ptr<EventArena>* arena = nullptr;

  template <typename T, typename... Args>
  std::shared_ptr<T> Make(Args&&... args) const {
    if (!arena) return std::make_shared<T>(std::forward<Args>(args)...);
    T* event = (*arena)->Make<T>(std::forward<Args>(args)...);
    return std::shared_ptr<T>(*arena, event);
  }
};

}  // namespace Midi::detail
