/*
 * Creates, grows and tears down an event arena; on destruction the events go first, then the
 * blocks they lie in.
 */
#include "midi/EventArena.hpp"

#include "midi/MidiEvent.hpp"

namespace Midi::detail {

std::shared_ptr<EventArena> EventArena::Create() {
  auto arena = std::make_shared<EventArena>();
  arena->self_ = arena;
  return arena;
}

EventArena::~EventArena() {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (*it) (*it)->~MidiEvent();
  for (void* block : blocks_) ::operator delete(block, std::align_val_t{kAlign});
}

void EventArena::Grow(std::size_t bytes) {
  std::size_t size = bytes > kBlock ? bytes : kBlock;
  // Room is reserved first, so push_back cannot throw and leak the new block.
  blocks_.reserve(blocks_.size() + 1);
  void* block = ::operator new(size, std::align_val_t{kAlign});
  blocks_.push_back(block);
  next_ = static_cast<char*>(block);
  end_ = next_ + size;
}

}  // namespace Midi::detail
