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
  if (SlabCount(slab, count) == 0) SlabDelete(slab);
}

void Retire(SlabCursor& c) {
  if (c.slab) Release(static_cast<Slab*>(c.slab), kSlabBias - c.made);
  c = SlabCursor{};
}

// Empty slabs kept for the next file, so that reading song after song does not go back to
// the heap for every slab. Plain data, like the cursor.
struct SlabCache {
  static constexpr int kKept = 8;
  void* slabs[kKept];
  int count;
  bool closed;  // the thread is ending: give slabs back at once
};
thread_local SlabCache t_cache{};

// At the end of a thread: retires its slab (the events in it live on) and empties its cache.
struct ThreadEnd {
  bool armed = false;
  ~ThreadEnd() {
    Retire(t_slab);
    SlabCache& cache = t_cache;
    cache.closed = true;
    while (cache.count > 0) std::free(cache.slabs[--cache.count]);
  }
};
thread_local ThreadEnd t_end;

}  // namespace

thread_local SlabCursor t_slab{};

void* SlabAllocateSlow(std::size_t bytes) {
  if (bytes > kMaxObject) throw std::bad_alloc();
  SlabCursor& c = t_slab;
  if (static_cast<std::size_t>(c.end - c.next) < bytes) {
    Retire(c);
    SlabCache& cache = t_cache;
    void* memory =
        cache.count > 0 ? cache.slabs[--cache.count] : std::aligned_alloc(kSlabSize, kSlabSize);
    if (!memory) throw std::bad_alloc();
    t_end.armed = true;  // the thread's slab and cache are handed back when the thread ends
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
  SlabCache& cache = t_cache;
  if (!cache.closed && cache.count < SlabCache::kKept)
    cache.slabs[cache.count++] = slab;
  else
    std::free(slab);
}

void SlabFreeSlow(void* p, std::size_t bytes) noexcept {
  MIDI_POISON(p, bytes);
  Release(SlabOf(p), 1);
}

}  // namespace Midi::detail
