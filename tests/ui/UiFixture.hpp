#pragma once
// A world with one scene drawn on an offscreen display, and pointer helpers in canvas units.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"
#include "engine/render/Display.hpp"

namespace uitest {

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Reset();
    display = engine::Display::CreateOffscreen(800, 480);
    ASSERT_NE(display, nullptr);
    world = std::make_unique<engine::World>();
    world->SetCanvasSize(display->CanvasSize());
  }
  void TearDown() override {
    world.reset();
    display.reset();
  }
  // Loads a scene built by `build` and runs its first frame.
  void Build(std::function<void(engine::Object&)> build) {
    world->AddScene("Test", std::move(build));
    world->LoadScene("Test");
    world->PerformPendingLoad();
    Frames(1);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Frame(1.0 / 60);
  }
  void Draw() {
    display->BeginFrame();
    world->Draw(display->canvas());
  }
  void Tap(engine::Vec2 at) {
    world->PointerDown(0, at);
    world->PointerUp(0, at);
  }
  // Moves one step a frame; the finger rests `hold` frames before it lifts.
  void Drag(engine::Vec2 from, engine::Vec2 to, int steps = 8, int hold = 0) {
    world->PointerDown(0, from);
    for (int i = 1; i <= steps; ++i) {
      float t = static_cast<float>(i) / steps;
      world->PointerMove(0, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
      Frames(1);
    }
    Frames(hold);
    world->PointerUp(0, to);
  }

  std::unique_ptr<engine::Display> display;
  std::unique_ptr<engine::World> world;
};

}  // namespace uitest
