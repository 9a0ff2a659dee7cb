/*
 * Advances the program's clock, turns each frame's scaled time into a count of due fixed steps,
 * carries the remainder over, and stamps timed waits with their end.
 */
#include "engine/core/Time.hpp"

#include <algorithm>

#include "engine/core/Task.hpp"

namespace engine {

int Time::BeginFrame(double real_seconds) {
  real_seconds = std::max(0.0, real_seconds);
  unscaled_delta_ = real_seconds;
  real_time_ += real_seconds;
  // A 0.05 s frame at scale 1 and step 0.02 yields 2 steps and carries 0.01 over.
  delta_ = std::min(real_seconds, kMaxCatchUp) * scale_;
  time_ += delta_;
  accumulator_ += delta_;
  ++frames_;
  int steps = 0;
  // The small tolerance keeps 0.02 s frames from losing a step to rounding.
  while (accumulator_ + 1e-9 >= fixed_step_) {
    accumulator_ -= fixed_step_;
    ++steps;
  }
  if (accumulator_ < 0) accumulator_ = 0;
  return steps;
}

void Time::Reset() {
  delta_ = unscaled_delta_ = 0;
  fixed_step_ = kDefaultFixedStep;
  time_ = real_time_ = accumulator_ = 0;
  scale_ = 1;
  frames_ = 0;
}

void WaitSeconds::await_suspend(Task::Handle h) const noexcept {
  h.promise().wait = Task::promise_type::Wait::Seconds;
  h.promise().wait_until_time = Time::TimeSinceStart() + seconds;
}

}  // namespace engine
