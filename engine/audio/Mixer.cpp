/*
 * Turns play, pause and stop requests into mixed samples. The main-thread calls update their own
 * books (in_flight_, players_) at once and send a Command; Render pops the commands, lets Apply
 * change the voices, adds them up in MixVoice and passes the sum through Limit. Starts and ends
 * travel back as events, and Poll hands them to Handle, which settles the books and frees the
 * clips. The two sides therefore disagree for a while, and the main-thread code is written so that
 * a late report does no harm to newer state.
 */
#include "engine/audio/Mixer.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Log.hpp"

namespace engine {
namespace {
// Per-frame recovery of the limiter's gain: about 50 ms back to full gain after a peak.
constexpr float kRelease = 4.2e-4f;
}  // namespace

// Sizes below the minimum are raised; FreeSlot relies on there being at least one voice. The
// buffers Render works in are allocated here, since it must not allocate.
Mixer::Mixer(Config config)
    : commands_(static_cast<std::size_t>(std::max(config.queue_capacity, 2))),
      // Each voice reports at most two events (start, end) and the main thread never has more
      // than max_pending_ voices unanswered, so the event queue cannot overflow.
      events_(2 * static_cast<std::size_t>(std::max(config.max_pending_voices, 1))),
      max_pending_(static_cast<std::size_t>(std::max(config.max_pending_voices, 1))),
      voices_(static_cast<std::size_t>(std::max(config.voices, 1))),
      tails_(kTails),
      acc_(static_cast<std::size_t>(kChunk) * kChannels) {
  // Play refuses a voice once max_pending_ are in flight, so the map never outgrows this
  // reservation and never rehashes.
  in_flight_.reserve(max_pending_);
}

Mixer::~Mixer() = default;

// ---------------------------------------------------------------- main thread

void Mixer::Send(const Command& command) {
  Flush();
  // While a backlog exists, new commands must queue behind it even if the queue has room, or a
  // Stop could overtake the Play it is meant for.
  if (!backlog_.empty() || !commands_.TryPush(command)) backlog_.push_back(command);
}

VoiceId Mixer::Play(PlayerId player, ClipPtr clip, float volume, bool main, bool loop) {
  if (!clip) return 0;
  if (in_flight_.size() >= max_pending_) {
    log::Warn("sound ", clip->Path(), " not started: ", in_flight_.size(),
              " sounds are waiting for the mixer");
    return 0;
  }
  // A negative, infinite or NaN volume becomes 0: the voice still runs its full length and reports
  // its end, but is silent.
  if (!std::isfinite(volume) || volume < 0) volume = 0;
  // Ids only grow, so a smaller id means an older voice; FreeSlot uses this to pick the oldest.
  const VoiceId id = next_voice_++;
  PlayerState& ps = players_[player];
  if (main) {
    if (ps.main) Uncount(ps.main);  // the old main voice only fades out now
    ps.main = id;
    ps.paused = false;
  }
  // Taken before the move below. The command carries only this raw pointer, and the entry in
  // in_flight_ keeps the clip alive behind it.
  const AudioClip* raw = clip.get();
  in_flight_.emplace(id, Pending{std::move(clip), player, main, true});
  // sounding answers IsPlaying and drops as soon as a voice is stopped; pending drops only when
  // the end is polled. With a main voice and a one-shot both are 2; after Stop they are 1 and 2.
  ps.sounding++;
  ps.pending++;
  Send(Command{Op::Play, main, loop, player, id, raw, volume});
  return id;
}

// The counted flag makes this harmless to repeat: a voice that was stopped is not subtracted again
// when its Ended event arrives.
void Mixer::Uncount(VoiceId voice) {
  auto it = in_flight_.find(voice);
  if (it == in_flight_.end() || !it->second.counted) return;
  it->second.counted = false;
  players_[it->second.player].sounding--;
}

void Mixer::Pause(PlayerId player) {
  auto it = players_.find(player);
  if (it == players_.end() || !it->second.main || it->second.paused) return;
  it->second.paused = true;
  // main keeps its id, so Resume can find the voice again and count it back in.
  Uncount(it->second.main);
  Send(Command{Op::Pause, true, false, player, it->second.main});
}

void Mixer::Resume(PlayerId player) {
  auto it = players_.find(player);
  if (it == players_.end() || !it->second.main || !it->second.paused) return;
  it->second.paused = false;
  // The voice counts again only if its end has not been polled and it is not counted already.
  if (auto p = in_flight_.find(it->second.main); p != in_flight_.end() && !p->second.counted) {
    p->second.counted = true;
    it->second.sounding++;
  }
  Send(Command{Op::Resume, true, false, player, it->second.main});
}

void Mixer::Stop(PlayerId player) {
  auto it = players_.find(player);
  if (it == players_.end() || !it->second.main) return;
  Uncount(it->second.main);
  // With main cleared now, a second Stop, or a Pause before the next Play, does nothing.
  it->second.main = 0;
  it->second.paused = false;
  Send(Command{Op::Stop, true, false, player});
}

void Mixer::StopPlayer(PlayerId player) {
  auto it = players_.find(player);
  if (it == players_.end()) return;
  // Uncount changes flags and counters but erases nothing, so it can run while the map is being
  // walked.
  for (auto& [id, p] : in_flight_)
    if (p.player == player) Uncount(id);
  it->second.main = 0;
  it->second.paused = false;
  Send(Command{Op::StopPlayer, false, false, player});
}

void Mixer::StopAll() {
  for (auto& [id, p] : in_flight_) Uncount(id);
  for (auto& [id, ps] : players_) {
    ps.main = 0;
    ps.paused = false;
  }
  Send(Command{Op::StopAll});
}

void Mixer::Handle(const MixerEvent& event) {
  if (event.kind == MixerEvent::Kind::Ended) {
    auto it = in_flight_.find(event.voice);
    if (it != in_flight_.end()) {
      auto ps = players_.find(it->second.player);
      if (ps != players_.end()) {
        if (it->second.counted) ps->second.sounding--;
        // The end of a replaced main voice must not clear its successor: if voice 5 gave way to 6,
        // the end of 5 leaves main at 6.
        if (ps->second.main == event.voice) {
          ps->second.main = 0;
          ps->second.paused = false;
        }
        // The player's entry goes with its last outstanding voice, so idle players take no room.
        if (--ps->second.pending <= 0) players_.erase(ps);
      }
    }
    if (listener_) listener_(event);
    if (it != in_flight_.end()) in_flight_.erase(it);  // here, not in Render, the clip may go
    return;
  }
  if (listener_) listener_(event);
}

void Mixer::Flush() {
  while (!backlog_.empty() && commands_.TryPush(backlog_.front())) backlog_.pop_front();
}

void Mixer::Poll() {
  Flush();
  MixerEvent event;
  while (events_.TryPop(event)) Handle(event);
  // Reading and zeroing in one step means each lost report is logged once.
  if (auto lost = lost_events_.exchange(0, std::memory_order_relaxed))
    log::Error("the mixer lost ", lost, " reports; sound states may be wrong");
}

void Mixer::SetEventListener(std::function<void(const MixerEvent&)> listener) {
  listener_ = std::move(listener);
}

bool Mixer::IsPlaying(PlayerId player) const {
  auto it = players_.find(player);
  return it != players_.end() && it->second.sounding > 0;
}

bool Mixer::IsPaused(PlayerId player) const {
  auto it = players_.find(player);
  return it != players_.end() && it->second.paused;
}

// ---------------------------------------------------------------- audio thread

void Mixer::Emit(const MixerEvent& event) {
  // The audio thread cannot wait for room, so a report that does not fit is only counted, for Poll
  // to log.
  if (!events_.TryPush(event)) lost_events_.fetch_add(1, std::memory_order_relaxed);
}

// The voice is reset to Free, so callers must not go on using it. `how` is passed by value and can
// therefore be v.end itself.
void Mixer::End(Voice& v, VoiceEnd how) {
  Emit(MixerEvent{MixerEvent::Kind::Ended, how, v.player, v.id, 0});
  v = Voice{};
}

void Mixer::StartFade(Voice& v, State state, float target) {
  v.state = state;
  v.fade_target = target;
  const float distance = std::fabs(target - v.fade);
  // The length follows the distance, so the slope stays the same: 1 to 0 takes 240 frames, and 0.5
  // back up to 1 takes 120.
  v.fade_left = static_cast<int>(std::ceil(distance * kFadeFrames));
  if (v.fade_left > 0) {
    v.fade_step = (target - v.fade) / static_cast<float>(v.fade_left);
    return;
  }
  // Already at the target: MixVoice would never see a fade complete, so the state change it makes
  // then has to happen here.
  v.fade = target;
  v.fade_step = 0;
  if (state == State::Stopping)
    End(v, v.end);
  else if (state == State::Pausing)
    v.state = State::Paused;
}

Mixer::Voice* Mixer::FreeSlot() {
  for (Voice& v : voices_)
    if (v.state == State::Free) return &v;
  // Every voice is busy: take the one that matters least, oldest first among equals.
  auto rank = [](const Voice& v) {
    // The lowest rank is taken first: voices already fading out, then one-shots, then a paused
    // main voice, and a main voice that is still heard last.
    if (v.state == State::Stopping) return 0;
    if (!v.main) return 1;
    return v.state == State::Paused ? 2 : 3;
  };
  Voice* victim = &voices_.front();
  for (Voice& v : voices_) {
    int r = rank(v), best = rank(*victim);
    if (r < best || (r == best && v.id < victim->id)) victim = &v;
  }
  Voice* tail = nullptr;
  // Apply looks only through voices_, so a voice moved to a tail is out of reach of later commands
  // and just fades away.
  for (Voice& t : tails_)
    if (t.state == State::Free) {
      tail = &t;
      break;
    }
  if (!tail || victim->state == State::Paused) {
    End(*victim, VoiceEnd::Stolen);  // silent already, or no room to fade: cut
    return victim;
  }
  *tail = *victim;
  *victim = Voice{};
  // A victim that was already stopping carries on with its own fade and its own end reason.
  if (tail->state != State::Stopping) {
    tail->end = VoiceEnd::Stolen;
    StartFade(*tail, State::Stopping, 0.0f);
  }
  return victim;
}

void Mixer::Apply(const Command& c, std::uint64_t stamp) {
  auto stop = [this](Voice& v) {
    if (v.state == State::Free || v.state == State::Stopping) return;
    // A loop that reaches its end keeps pos at the clip length until more is mixed, so between
    // calls pos is 0 only for a voice that has not been mixed yet.
    if (v.state == State::Paused || v.pos == 0) {  // silent, or not heard yet: no fade
      End(v, VoiceEnd::Stopped);
      return;
    }
    v.end = VoiceEnd::Stopped;
    StartFade(v, State::Stopping, 0.0f);
  };
  auto main_voice = [&](auto&& fn) {
    // Voices in Stopping are passed over, so a replaced main voice still fading out does not react
    // to commands meant for the new one.
    for (Voice& v : voices_)
      if (v.main && v.player == c.player && v.state != State::Free && v.state != State::Stopping)
        fn(v);
  };
  switch (c.op) {
    case Op::Play: {
      // Must come before the new voice is set up, which would otherwise match as the player's main
      // voice and be stopped too.
      if (c.main) main_voice(stop);
      // Nothing to play, but both events are still sent; without the end, the main thread would
      // keep the voice in in_flight_.
      if (!c.clip || c.clip->Frames() == 0) {
        Emit(MixerEvent{MixerEvent::Kind::Started, VoiceEnd::Finished, c.player, c.voice, stamp});
        Emit(MixerEvent{MixerEvent::Kind::Ended, VoiceEnd::Finished, c.player, c.voice, 0});
        return;
      }
      Voice& v = *FreeSlot();
      v = Voice{};
      v.state = State::Playing;
      v.main = c.main;
      v.loop = c.loop;
      v.player = c.player;
      v.id = c.voice;
      v.samples = c.clip->Samples();
      v.frames = c.clip->Frames();
      v.volume = c.volume;
      Emit(MixerEvent{MixerEvent::Kind::Started, VoiceEnd::Finished, c.player, c.voice, stamp});
      return;
    }
    case Op::Pause:
      main_voice([&](Voice& v) {
        if (v.state != State::Playing) return;
        if (v.pos == 0) {  // paused before a sample was heard: nothing to fade
          v.state = State::Paused;
          // Starting from gain 0 makes a later Resume fade in over the full 240 frames.
          v.fade = 0.0f;
          v.fade_left = 0;
          v.fade_step = 0.0f;
          return;
        }
        StartFade(v, State::Pausing, 0.0f);
      });
      return;
    case Op::Resume:
      main_voice([&](Voice& v) {
        // A pause still fading turns round at its current gain instead of jumping.
        if (v.state == State::Paused || v.state == State::Pausing)
          StartFade(v, State::Playing, 1.0f);
      });
      return;
    case Op::Stop:
      main_voice(stop);
      return;
    case Op::StopPlayer:
      for (Voice& v : voices_)
        if (v.player == c.player) stop(v);
      return;
    case Op::StopAll:
      for (Voice& v : voices_) stop(v);
      return;
  }
}

void Mixer::MixVoice(Voice& v, float* acc, int frames) {
  int i = 0;
  while (i < frames &&
         (v.state == State::Playing || v.state == State::Pausing || v.state == State::Stopping)) {
    if (v.pos >= v.frames) {
      if (!v.loop) break;
      v.pos = 0;
    }
    // Each pass mixes a run up to the nearest of block end, clip end and fade end. For 512 frames
    // of a looping 1000-frame clip at position 900 with 240 fade frames left, the runs are 100,
    // 140 and 272.
    int n = static_cast<int>(std::min<std::int64_t>(frames - i, v.frames - v.pos));
    if (v.fade_left > 0) n = std::min(n, v.fade_left);
    const float* src = v.samples + v.pos * kChannels;
    float* dst = acc + static_cast<std::ptrdiff_t>(i) * kChannels;
    if (v.fade_left > 0) {
      // Steps first, and lands exactly on the target: a fade-out's last sample is silent.
      const bool lands = n == v.fade_left;
      float fade = v.fade;
      for (int k = 0; k < n; ++k) {
        fade = (lands && k == n - 1) ? v.fade_target : fade + v.fade_step;
        const float g = v.volume * fade;
        dst[2 * k] += src[2 * k] * g;
        dst[2 * k + 1] += src[2 * k + 1] * g;
      }
      v.fade = fade;
      v.fade_left -= n;
    } else {
      const float g = v.volume * v.fade;
      for (int k = 0; k < 2 * n; ++k) dst[k] += src[k] * g;
    }
    v.pos += n;
    i += n;
    // A nonzero step with no frames left marks the moment of completion; clearing the step makes
    // it happen once. A finished fade-in needs nothing more.
    if (v.fade_left == 0 && v.fade_step != 0.0f) {  // a fade has just completed
      const bool out = v.fade_target == 0.0f;
      v.fade_step = 0;
      if (v.state == State::Stopping && out) {
        End(v, v.end);
        return;
      }
      if (v.state == State::Pausing && out) v.state = State::Paused;
    }
  }
  // Report the end in the same call that mixed the last sample.
  if (v.state != State::Free && v.state != State::Paused && !v.loop && v.pos >= v.frames)
    End(v, v.state == State::Stopping ? v.end : VoiceEnd::Finished);
}

void Mixer::Limit(const float* acc, float* out, int frames) {
  // Kept as the gain's distance below 1, so the recovery keeps its precision to the end.
  float reduction = limiter_reduction_;
  for (int i = 0; i < frames; ++i) {
    const float l = acc[2 * i], r = acc[2 * i + 1];
    float g = 1.0f - reduction;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    // The gain drops at once, for both channels alike so the stereo balance holds. From full gain,
    // a peak of 1.96 gives 0.98 / 1.96 = 0.5. The test also rules out a division by zero.
    if (peak * g > kCeiling) {
      g = kCeiling / peak;
      reduction = 1.0f - g;
    }
    out[2 * i] = l * g;
    out[2 * i + 1] = r * g;
    if (reduction > 0.0f) {
      // The reduction shrinks by a fixed fraction per frame, leaving about 37% after 2400 frames.
      // That alone would never reach zero, so tiny values are cut to 0.
      reduction *= 1.0f - kRelease;
      if (reduction < 1e-6f) reduction = 0.0f;
    }
  }
  // Carried over to the next chunk, so the gain does not jump at block edges.
  limiter_reduction_ = reduction;
}

void Mixer::Render(float* out, int frames, std::uint64_t stamp) {
  if (frames <= 0) return;
  // At most one queue's worth, so a busy producer cannot keep this call from mixing.
  Command command;
  for (std::size_t i = 0; i < commands_.Capacity() && commands_.TryPop(command); ++i)
    Apply(command, stamp);
  // acc_ holds kChunk frames, so longer requests are mixed in pieces: 1200 frames become 512, 512
  // and 176.
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    float* acc = acc_.data();
    std::fill(acc, acc + static_cast<std::ptrdiff_t>(n) * kChannels, 0.0f);
    for (Voice& v : voices_)
      if (v.state != State::Free && v.state != State::Paused) MixVoice(v, acc, n);
    for (Voice& t : tails_)
      if (t.state != State::Free) MixVoice(t, acc, n);
    Limit(acc, out + static_cast<std::ptrdiff_t>(done) * kChannels, n);
    done += n;
  }
  // Only Render writes this total, so a separate load and store is enough; other threads may read
  // it at any time.
  rendered_.store(rendered_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

}  // namespace engine
