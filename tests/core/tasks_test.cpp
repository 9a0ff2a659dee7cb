// Stepwise tasks and the fixed-rate clock.
#include <gtest/gtest.h>

#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"

using namespace engine;

namespace {

// The tests drive a World frame by frame and watch coroutine tasks through the log they write, and
// fixed steps through the counter kept here. The fixture loads a scene with one object, the owner,
// on which the tasks are started. Frames advances by 0.02 s a frame unless told otherwise, so
// expected resumption points can be counted in frames. The last test needs no World and asks Time
// directly how many fixed steps a frame is due.
struct Stepper : Component {
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Time::Reset();
    world.AddScene("S", [](Object& root) { root.AddChild("Owner"); });
    world.LoadScene(0);
    world.PerformPendingLoad();
    owner = world.Find("Owner");
  }
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) world.Frame(dt);
  }
  World world;
  Object* owner = nullptr;
};

// The coroutine holds log and gate by reference, so both must outlive its last resumption.
Task Sequence(std::vector<std::string>& log, bool& gate) {
  log.push_back("begin");
  co_await WaitSeconds{0.1};
  log.push_back("after 0.1");
  co_await WaitUntil{[&] { return gate; }};
  log.push_back("gate open");
  co_await NextFrame{};
  log.push_back("next frame");
}

TEST_F(TaskTest, WaitsOnScaledTimeConditionsAndFrames) {
  std::vector<std::string> log;
  bool gate = false;
  owner->StartTask(Sequence(log, gate));
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
  // Five frames have now run, yet the wait is still pending; the sixth ends it. That fits a wait
  // counted from the first frame: 0.02 + 0.1 = 0.12 s.
  Frames(4);  // 0.1 s after the start
  EXPECT_EQ(log.back(), "begin");
  Frames(1);
  EXPECT_EQ(log.back(), "after 0.1");
  Frames(3);
  EXPECT_EQ(log.back(), "after 0.1");
  gate = true;
  Frames(1);
  EXPECT_EQ(log.back(), "gate open");
  Frames(1);
  EXPECT_EQ(log.back(), "next frame");
  EXPECT_FALSE(owner->HasTasks());
}

TEST_F(TaskTest, TimeScaleZeroHoldsTimedWaitsAndFixedSteps) {
  std::vector<std::string> log;
  bool gate = false;
  auto& stepper = owner->AddComponent<Stepper>();
  owner->StartTask(Sequence(log, gate));
  Frames(1);
  Time::SetTimeScale(0);
  // Fifty frames are a full second of unscaled time, ten times the wait, so a wait on unscaled
  // time would have ended.
  Frames(50);
  EXPECT_EQ(log.back(), "begin");
  int held = stepper.steps;
  Frames(20);
  EXPECT_EQ(stepper.steps, held);
  Time::SetTimeScale(1);
  Frames(6);
  EXPECT_EQ(log.back(), "after 0.1");
}

TEST_F(TaskTest, ATaskEndsWithItsOwner) {
  std::vector<std::string> log;
  bool gate = false;
  owner->StartTask(Sequence(log, gate));
  Frames(1);
  owner->Destroy();
  Frames(10);
  // The gate opens only after the owner is gone, so a surviving task would show itself by writing
  // more lines.
  gate = true;
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
}

Task StopsItself(Object& o, int& resumed) {
  ++resumed;
  o.SetActive(false);  // deactivating the owner stops its tasks, this one included
  co_await NextFrame{};
  ++resumed;
}

TEST_F(TaskTest, ATaskMayStopItsOwnTasks) {
  int resumed = 0;
  owner->StartTask(StopsItself(*owner, resumed));
  Frames(3);
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(owner->HasTasks());
}

Task Throws() {
  co_await NextFrame{};
  throw std::runtime_error("task failed");
}

TEST_F(TaskTest, AFailingTaskIsLoggedAndEnds) {
  owner->StartTask(Throws());
  Frames(3);
  EXPECT_EQ(world.ErrorCount(), 1);
  EXPECT_FALSE(owner->HasTasks());
}

TEST(TimeTest, FixedStepsFollowAccumulatedTimeWithABoundedCatchUp) {
  Time::Reset();
  struct Case {
    double frame;
    int frames;
    int steps;
  };
  // A step is 0.02 s: ten frames of 0.05 s make 0.5 s and 25 steps. The single 5 s frame would be
  // due 250 steps but gets 12, which bounds the work after a long stall.
  for (Case c : {Case{0.02, 50, 50}, Case{1.0 / 60, 60, 50}, Case{0.05, 10, 25}, Case{5.0, 1, 12}}) {
    Time::Reset();
    int steps = 0;
    for (int i = 0; i < c.frames; ++i) steps += Time::BeginFrame(c.frame);
    EXPECT_EQ(steps, c.steps) << "frame " << c.frame;
  }
}

}  // namespace
