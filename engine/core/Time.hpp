#pragma once
// The clock of the program. The engine advances it once per frame; headless runs feed it
// simulated frame times, so everything timed is reproducible.

namespace engine {

class Time {
 public:
  static constexpr double kDefaultFixedStep = 0.02;
  // A long frame (a stall, a debugger stop) runs at most this much simulated time of fixed steps.
  static constexpr double kMaxCatchUp = 0.25;

  static double DeltaTime() { return delta_; }            // scaled frame time
  static double UnscaledDeltaTime() { return unscaled_delta_; }
  static double FixedDeltaTime() { return fixed_step_; }
  static void SetFixedDeltaTime(double dt) { fixed_step_ = dt > 0 ? dt : kDefaultFixedStep; }
  static double TimeSinceStart() { return time_; }        // scaled time since start
  static double RealTimeSinceStart() { return real_time_; }
  static double TimeScale() { return scale_; }
  static void SetTimeScale(double scale) { scale_ = scale < 0 ? 0 : scale; }
  static long long FrameCount() { return frames_; }

  // Advances the clock by one frame of `real_seconds`; returns how many fixed steps are due.
  static int BeginFrame(double real_seconds);
  static void Reset();

 private:
  static inline double delta_ = 0, unscaled_delta_ = 0, fixed_step_ = kDefaultFixedStep;
  static inline double time_ = 0, real_time_ = 0, scale_ = 1, accumulator_ = 0;
  static inline long long frames_ = 0;
};

}  // namespace engine
