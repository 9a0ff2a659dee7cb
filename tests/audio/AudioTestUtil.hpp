#pragma once
// Small clips made in code and a helper that renders a stretch of mixer output.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.hpp"
#include "engine/audio/Mixer.hpp"

namespace audio_test {

// A clip whose every sample is `left` / `right`: sums and fades are easy to read off.
inline engine::ClipPtr Constant(const std::string& name, std::int64_t frames, float left,
                                float right) {
  std::vector<float> s;
  for (std::int64_t i = 0; i < frames; ++i) {
    s.push_back(left);
    s.push_back(right);
  }
  return std::make_shared<const engine::AudioClip>(name, std::move(s));
}
inline engine::ClipPtr Constant(const std::string& name, std::int64_t frames, float level) {
  return Constant(name, frames, level, level);
}

// A clip whose frame i holds f(i) on both sides.
inline engine::ClipPtr Shaped(const std::string& name, std::int64_t frames,
                              const std::function<float(std::int64_t)>& f) {
  std::vector<float> s;
  for (std::int64_t i = 0; i < frames; ++i) {
    s.push_back(f(i));
    s.push_back(f(i));
  }
  return std::make_shared<const engine::AudioClip>(name, std::move(s));
}

inline std::vector<float> Render(engine::Mixer& mixer, int frames) {
  std::vector<float> out(static_cast<std::size_t>(frames) * 2, -7.0f);
  mixer.Render(out.data(), frames);
  return out;
}

inline float Left(const std::vector<float>& out, int frame) { return out[2 * frame]; }

}  // namespace audio_test
