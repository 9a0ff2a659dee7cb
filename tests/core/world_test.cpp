// Scenes, objects and the frame loop: the behaviours the application relies on.
#include <gtest/gtest.h>

#include "engine/core/Camera.hpp"
#include "engine/core/FallAnimation.hpp"
#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"

using namespace engine;

namespace {

// Records the hooks it hears, in order, into a shared journal.
struct Probe : Component {
  // While this is null, Note records nothing, so a probe can be used just as a pointer target.
  std::vector<std::string>* journal = nullptr;
  std::string label;
  std::function<void()> on_tap;
  // One switch answers both pointer questions, so a probe is either fully hittable or ignored.
  bool catches = true;
  void Note(const std::string& what) { if (journal) journal->push_back(label + ":" + what); }
  void OnCreate() override { Note("create"); }
  void OnEnable() override { Note("enable"); }
  void Start() override { Note("start"); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }
  void OnAnimationEnd() override { Note("animation-end"); }
  bool HandlesPointer() const override { return catches; }
  bool IsRaycastTarget() const override { return catches; }
  void OnPointerDown(const PointerEvent& e) override { Note("down" + std::to_string(e.pointer)); }
  void OnPointerUp(const PointerEvent& e) override { Note("up" + std::to_string(e.pointer)); }
  void OnTap(const PointerEvent&) override {
    Note("tap");
    if (on_tap) on_tap();
  }
};

struct Thrower : Component {
  int updates = 0;
  void Update() override {
    // Counted before the throw, so the tests can see that the handler is called again after it has
    // failed.
    ++updates;
    throw std::runtime_error("broken handler");
  }
};

class WorldTest : public ::testing::Test {
 protected:
  // Both scenes hold the same object and differ only in the probe's label, so the prefix of a
  // journal entry tells which scene it came from. Home gets index 0 and Other index 1.
  void SetUp() override {
    Time::Reset();
    world.AddScene("Home", [this](Object& root) { Build(root, "home"); });
    world.AddScene("Other", [this](Object& root) { Build(root, "other"); });
    world.LoadScene(0);
    world.PerformPendingLoad();
  }
  void Build(Object& root, const std::string& label) {
    auto& o = root.AddChild("Thing");
    // The position is the centre of the object: at 100, 100 with a size of 50 it covers 75 to 125
    // on both axes. The pointer tests rely on these bounds.
    o.layout = Layout::At({0, 0}, {100, 100}, {50, 50});
    auto& p = o.AddComponent<Probe>();
    // Journal and label are set after AddComponent, and the create note still has to reach the
    // journal. This works because OnCreate runs after the builder has filled the component in.
    p.journal = &journal;
    p.label = label;
  }
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) world.Frame(dt);
  }
  std::vector<std::string> journal;  // before the world: its teardown still writes here
  World world;
};

TEST_F(WorldTest, LoadTakesEffectAtTheEndOfTheFrameAndTellsListeners) {
  std::vector<std::pair<std::string, int>> heard;
  world.AddSceneLoadedListener([&](const std::string& n, int i) { heard.emplace_back(n, i); });
  Frames(1);
  // Drops Home's start-up notes, so that the journal begins with the teardown.
  journal.clear();
  world.LoadScene("Other");
  EXPECT_EQ(world.ActiveSceneName(), "Home");  // not yet: the caller's handler is still running
  EXPECT_TRUE(journal.empty());
  Frames(1);
  EXPECT_EQ(world.ActiveSceneName(), "Other");
  EXPECT_EQ(world.ActiveSceneIndex(), 1);
  // The old scene is torn down before the new one is created; Start waits for the next frame.
  std::vector<std::string> expected{"home:disable", "home:destroy", "other:create", "other:enable"};
  // Just the first four entries are compared. The journal must hold at least that many, or the end
  // iterator would lie past its end.
  EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + 4), expected);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (std::pair<std::string, int>{"Other", 1}));
  Frames(1);
  EXPECT_EQ(journal.back(), "other:start");

  // A reload counts as a load: listeners hear the same name and index again.
  world.ReloadScene();
  Frames(1);
  EXPECT_EQ(heard.back(), (std::pair<std::string, int>{"Other", 1}));
}

TEST_F(WorldTest, UnknownScenesAreIgnored) {
  world.LoadScene("Nowhere");
  // Two scenes are registered, so index 7 is out of range.
  world.LoadScene(7);
  Frames(1);
  EXPECT_EQ(world.ActiveSceneName(), "Home");
}

TEST_F(WorldTest, KeptAliveObjectsSurviveLoadsAndStayFindable) {
  auto& music = world.SceneRoot().AddChild("Music");
  music.SetTag("GameMusic");
  world.AwakenPending();
  world.KeepAlive(music);
  world.LoadScene("Other");
  // The first frame carries out the load at its end; the second runs entirely in the new scene.
  Frames(2);
  EXPECT_EQ(world.FindWithTag("GameMusic"), &music);
  EXPECT_NE(world.Find("Thing"), nullptr);
  music.SetActive(false);
  EXPECT_EQ(world.FindWithTag("GameMusic"), nullptr);  // finding sees active objects only
}

TEST_F(WorldTest, RemovalIsDeferredAndDelayedRemovalUsesScaledTime) {
  Object* thing = world.Find("Thing");
  ASSERT_NE(thing, nullptr);
  // The id is taken while the object exists, because the pointer must not be followed once the
  // object is removed.
  auto id = thing->id();
  thing->Destroy(0.5);
  Frames(24);  // 0.48 s
  EXPECT_TRUE(world.IsAlive(id));
  Time::SetTimeScale(0);
  // Held at scale zero, these frames add nothing to the 0.48 s. One more frame at normal speed
  // brings it to 0.5 s, and the object goes in that same frame.
  Frames(10);
  EXPECT_TRUE(world.IsAlive(id));
  Time::SetTimeScale(1);
  Frames(1);
  EXPECT_FALSE(world.IsAlive(id));
  EXPECT_EQ(journal.back(), "home:destroy");
}

TEST_F(WorldTest, AnExceptionInAHandlerIsLoggedAndTheProgramGoesOn) {
  auto& bad = world.SceneRoot().AddChild("Bad").AddComponent<Thrower>();
  Frames(3);
  EXPECT_EQ(bad.updates, 3);
  // A lower bound: each of the three throws has to be logged, and the loop has to keep calling the
  // handler.
  EXPECT_GE(world.ErrorCount(), 3);
  EXPECT_NE(world.Find("Thing"), nullptr);
}

TEST_F(WorldTest, InstantiateBuildsAFreshCopyOfATemplate) {
  Template bar = [this](Object& o) {
    o.SetTag("Animation");
    auto& p = o.AddComponent<Probe>();
    p.journal = &journal;
    p.label = "bar";
    auto& fall = o.AddComponent<FallAnimation>();
    fall.start = {0, -100};
    fall.end = {0, 300};
    fall.duration = 0.1;
  };
  journal.clear();
  Object& lane = world.SceneRoot().AddChild("Lane");
  Object& a = world.Instantiate(bar, lane, "C4");
  world.Instantiate(bar, lane, "D4");
  // No frame has run yet, so Instantiate itself calls create and enable, finishing the first copy
  // before the second begins.
  EXPECT_EQ(journal, (std::vector<std::string>{"bar:create", "bar:enable", "bar:create", "bar:enable"}));
  EXPECT_EQ(lane.children().size(), 2u);
  EXPECT_EQ(world.FindAllWithTag("Animation").size(), 2u);
  Frames(4);  // 0.08 s of the fall
  // 0.08 s of a 0.1 s fall is 80 percent of the way: -100 + 400 * 0.8 = 220.
  EXPECT_NEAR(a.position.y, -100 + 400 * 0.8, 1e-3);
  a.GetComponent<FallAnimation>()->SetEnabled(false);
  // These 0.2 s exceed the whole duration, so a fall that kept counting while disabled would jump
  // to its end when enabled again.
  Frames(10);
  EXPECT_NEAR(a.position.y, 220, 1e-3);  // switched off: frozen
  a.GetComponent<FallAnimation>()->SetEnabled(true);
  Frames(3);
  // The remaining 0.02 s are overshot by three frames, yet the position is exactly the end value,
  // not beyond it.
  EXPECT_EQ(a.position.y, 300);
  // One note from each copy. The D4 copy was never disabled and finished during the ten frames, so
  // a fall that reported its end on every later frame would raise the count.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "bar:animation-end"), 2);
}

TEST_F(WorldTest, EachPointerIsDeliveredToTheObjectItPressed) {
  auto& second = world.SceneRoot().AddChild("Second");
  second.layout = Layout::At({0, 0}, {300, 100}, {50, 50});
  auto& p = second.AddComponent<Probe>();
  p.journal = &journal;
  p.label = "second";
  // Awakening comes before the clear, so that the second probe's create and enable notes do not
  // mix with the pointer notes.
  world.AwakenPending();
  journal.clear();
  // Pointer 1 presses Thing, which covers 75 to 125, and pointer 2 presses Second, which spans 275
  // to 325 across. Each release is delivered by pointer number to the object pressed, and only a
  // release over that same object adds a tap.
  world.PointerDown(1, {100, 100});
  world.PointerDown(2, {300, 100});
  world.PointerUp(1, {300, 100});   // released over the other object: no tap
  world.PointerUp(2, {300, 100});
  EXPECT_EQ(journal, (std::vector<std::string>{"home:down1", "second:down2", "home:up1",
                                               "second:up2", "second:tap"}));
}

TEST_F(WorldTest, LaterObjectsInDrawOrderWinTheHitTest) {
  auto& cover = world.SceneRoot().AddChild("Cover");
  // Cover spans 90 to 110 inside Thing's 75 to 125, so 100, 100 lies in both and 120, 120 in Thing
  // alone.
  cover.layout = Layout::At({0, 0}, {100, 100}, {20, 20});
  cover.AddComponent<Probe>().label = "cover";
  world.AwakenPending();
  EXPECT_EQ(world.HitTest({100, 100}), &cover);
  EXPECT_EQ(world.HitTest({120, 120})->name(), "Thing");
  cover.SetActive(false);
  EXPECT_EQ(world.HitTest({100, 100})->name(), "Thing");
}

TEST_F(WorldTest, ATapMayLoadASceneAndRemoveItsOwnObject) {
  Object* thing = world.Find("Thing");
  // The probe being tapped is still running its handler when it destroys its own object. This
  // holds only because both the removal and the load wait until the handler has returned.
  thing->GetComponent<Probe>()->on_tap = [&] {
    thing->Destroy();
    world.LoadScene("Other");
  };
  world.PointerDown(0, {100, 100});
  world.PointerUp(0, {100, 100});
  Frames(1);
  EXPECT_EQ(world.ActiveSceneName(), "Other");
}

TEST(LayoutTest, ScaleAppliesAroundThePivotAndToChildren) {
  Time::Reset();
  World world;
  world.AddScene("S", [](Object& root) {
    auto& panel = root.AddChild("Panel");
    panel.layout = Layout::At({0.5f, 0.5f}, {0, 0}, {200, 100});
    // The panel is centred at 400, 240. Its layout alone gives 300 to 500 across; doubling the
    // width around the centre gives 200 to 600.
    panel.scale = {2, 1};
    panel.AddComponent<Probe>();
    auto& child = panel.AddChild("Child");
    child.layout = Layout::Fill(10, 10, 10, 10);
  });
  world.LoadScene(0);
  world.PerformPendingLoad();
  Object* panel = world.Find("Panel");
  EXPECT_EQ(panel->WorldRect(), (Rect{200, 190, 400, 100}));
  // The child's inset is scaled with its parent: 10 becomes 20 across and stays 10 down, so x is
  // 200 + 20 and the width 2 * (200 - 20) = 360.
  EXPECT_EQ(world.Find("Child")->WorldRect(), (Rect{220, 200, 360, 80}));
  // The pointer meets the object where it is drawn: scaled, not where its layout alone puts it.
  EXPECT_EQ(world.HitTest({210, 240}), panel);
  EXPECT_EQ(world.HitTest({190, 240}), nullptr);
}

}  // namespace

namespace {

TEST(CameraTest, MovesWorldSpaceObjectsAndLeavesTheInterface) {
  Time::Reset();
  World world;
  world.SetCanvasSize({960, 480});
  world.AddScene("S", [](Object& root) {
    auto& scenery = root.AddChild("Scenery");
    // The flag is set on the parent only; Cloud takes it over as a child.
    scenery.world_space = true;
    scenery.AddChild("Cloud").layout = Layout::At({0, 0}, {100, 100}, {20, 20});
    root.AddChild("Label").layout = Layout::At({0, 0}, {100, 100}, {20, 20});
  });
  world.LoadScene(0);
  world.PerformPendingLoad();
  EXPECT_FLOAT_EQ(Camera::Aspect(), 2.0f);
  Camera::SetPosition({30, -10});
  // The object moves against the camera: 90 - 30 = 60 and 90 + 10 = 100. Label has the same layout
  // but keeps its place.
  EXPECT_EQ(world.Find("Cloud")->WorldRect(), (Rect{60, 100, 20, 20}));
  EXPECT_EQ(world.Find("Label")->WorldRect(), (Rect{90, 90, 20, 20}));
  // The position belongs to Camera and not to this World, so it is put back for the tests that
  // follow.
  Camera::SetPosition({0, 0});
}

}  // namespace
