#include "midi/EventAllocator.hpp"

#include <cstdlib>

#ifdef MIDI_SLAB_ASAN
#include <sanitizer/asan_interface.h>
#define MIDI_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MIDI_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define MIDI_POISON(p, n) ((void)(p), (void)(n))
#define MIDI_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Midi::detail {

namespace {

constexpr std::size_t kMaxObject = 1024;

Slab* SlabOf(void* p) {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabSize - 1));
}

void Release(Slab* slab, std::int64_t count) {
  if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) SlabDelete(slab);
}

void Retire(SlabCursor& c) {
  if (c.slab) Release(static_cast<Slab*>(c.slab), kSlabBias - c.made);
  c = SlabCursor{};
}

// Retires the thread's slab when the thread ends; the events in it live on.
struct RetireAtExit {
  bool armed = false;
  ~RetireAtExit() { Retire(t_slab); }
};
thread_local RetireAtExit t_retire;

}  // namespace

thread_local SlabCursor t_slab{};

void* SlabAllocateSlow(std::size_t bytes) {
  if (bytes > kMaxObject) throw std::bad_alloc();
  SlabCursor& c = t_slab;
  if (static_cast<std::size_t>(c.end - c.next) < bytes) {
    Retire(c);
    void* memory = std::aligned_alloc(kSlabSize, kSlabSize);
    if (!memory) throw std::bad_alloc();
    t_retire.armed = true;  // the thread's slab is retired when the thread ends
    c.slab = new (memory) Slab();
    c.next = static_cast<char*>(memory) + sizeof(Slab);
    c.end = static_cast<char*>(memory) + kSlabSize;
    MIDI_POISON(c.next, static_cast<std::size_t>(c.end - c.next));
  }
  void* p = c.next;
  c.next += bytes;
  ++c.made;
  MIDI_UNPOISON(p, bytes);
  return p;
}

void SlabDelete(Slab* slab) noexcept {
  slab->~Slab();
  MIDI_UNPOISON(slab, kSlabSize);
  std::free(slab);
}

void SlabFreeSlow(void* p, std::size_t bytes) noexcept {
  MIDI_POISON(p, bytes);
  Release(SlabOf(p), 1);
}

}  // namespace Midi::detail
