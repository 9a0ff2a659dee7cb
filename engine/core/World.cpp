/*
 * Runs the program's object trees: loads scenes, brings objects to life, steps them each frame,
 * draws them and routes pointer, wheel and key input to their components. Two roots hold
 * everything; a scene load replaces one and leaves the other. A callback may destroy objects, so
 * lists that outlive a call keep ids, and removed objects wait in the graveyard until a flush.
 * Frame fixes the order: starts, fixed steps, updates, tasks, removals, then a requested scene
 * load.
 */
#include "engine/core/World.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Log.hpp"
#include "engine/core/Camera.hpp"
#include "engine/core/Time.hpp"
#include "engine/core/Transform.hpp"

namespace engine {

using detail::OwnXform;
using detail::LocalIn;
using detail::RootXform;
using detail::Xform;

namespace {
World* g_world = nullptr;
constexpr float kDragThreshold = 10.f;  // canvas units a press may wander before it drags
}  // namespace

float Camera::Aspect() {
  Vec2 size = World::Current().CanvasSize();
  // A canvas without height gives 1, which avoids a division by zero.
  return size.y > 0 ? size.x / size.y : 1.f;
}

World::World() {
  g_world = this;
  scene_root_ = std::make_unique<Object>(*this, "");
  keep_root_ = std::make_unique<Object>(*this, "");
  scene_root_->awake_ = keep_root_->awake_ = true;
}

World::~World() {
  // Tear down with hooks so components can release what they hold.
  if (scene_root_) RunDestroyHooks(*scene_root_);
  // Both trees run their hooks before either is freed, so pointers held from one tree into the
  // other still lead to existing objects.
  if (keep_root_) RunDestroyHooks(*keep_root_);
  scene_root_.reset();
  keep_root_.reset();
  graveyard_.clear();
  // A world made later has already taken over the global, so it is cleared only if it still points
  // here.
  if (g_world == this) g_world = nullptr;
}

World& World::Current() { return *g_world; }

void World::AddScene(std::string name, SceneBuilder builder) {
  scenes_.push_back({std::move(name), std::move(builder)});
}

// Scenes that share a name resolve to the one added first; -1 means no match.
int World::SceneIndex(std::string_view name) const {
  for (size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return static_cast<int>(i);
  return -1;
}

const std::string& World::SceneName(int index) const {
  // The result is a reference, so the empty answer needs storage that outlives the call.
  static const std::string empty;
  if (index < 0 || index >= SceneCount()) return empty;
  return scenes_[index].name;
}

void World::LoadScene(std::string_view name) {
  int index = SceneIndex(name);
  if (index < 0) {
    log::Error("no scene named \"", name, "\" in the build list");
    return;
  }
  // Only notes the request; PerformPendingLoad does the switch. A later request made before then
  // replaces this one.
  pending_load_ = index;
}

void World::LoadScene(int index) {
  if (index < 0 || index >= SceneCount()) {
    log::Error("no scene at position ", index, " of the build list");
    return;
  }
  pending_load_ = index;
}

void World::ReloadScene() {
  if (active_index_ >= 0) pending_load_ = active_index_;
}

void World::PerformPendingLoad() {
  if (!pending_load_) return;
  int index = *pending_load_;
  // Cleared before the work starts, so a load requested by a destroy hook, the builder or a
  // listener is kept for the next call.
  pending_load_.reset();
  // Pointers and focus are released while the old objects can still be told, because ById stops
  // returning them once their destroy hooks have run.
  CancelAllPointers();
  SetFocus(nullptr);

  // Tear down the old scene.
  RunDestroyHooks(*scene_root_);
  graveyard_.push_back(std::move(scene_root_));
  FlushDestroyed();
  // Follows the flush because it drops the delayed removals whose object is no longer registered;
  // those of kept objects stay.
  delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                [&](const DelayedRemoval& d) { return !alive_.contains(d.id); }),
                 delayed_.end());

  // Build the new one; its objects are created and enabled after the whole builder has run.
  scene_root_ = std::make_unique<Object>(*this, scenes_[index].name);
  scene_root_->awake_ = true;
  active_index_ = index;
  active_name_ = scenes_[index].name;
  Guard(scene_root_.get(), "scene builder", [&] { scenes_[index].builder(*scene_root_); });
  AwakenPending();
  log::Debug("scene loaded: ", active_name_, " (", index, ")");

  auto listeners = listeners_;  // a listener may add or remove listeners
  // Walking the copy means that a listener removed during this round still gets this call, and one
  // added waits for the next load.
  for (auto& entry : listeners) {
    auto& listener = entry.second;  // clang cannot capture a structured binding
    Guard(nullptr, "scene-loaded listener", [&] { listener(active_name_, index); });
  }
  AwakenPending();
}

int World::AddSceneLoadedListener(SceneLoadedListener listener) {
  // Ids count up and are not reused, so an old id cannot remove a newer listener.
  int id = next_listener_++;
  listeners_[id] = std::move(listener);
  return id;
}

void World::RemoveSceneLoadedListener(int id) { listeners_.erase(id); }

// Climbs to the top-level ancestor and moves that, so keeping a nested object keeps its whole
// top-level subtree. An object already under the kept root stays where it is.
void World::KeepAlive(Object& object) {
  Object* root = &object;
  while (root->parent_ && root->parent_ != scene_root_.get() && root->parent_ != keep_root_.get())
    root = root->parent_;
  if (root->parent_ == scene_root_.get()) root->SetParent(*keep_root_);
}

// Lists parents before children and leaves out the whole subtree of an inactive object. Callers
// run callbacks over the list; its pointers stay usable because destroyed objects are not freed
// before the next flush.
void World::CollectActive(Object& root, std::vector<Object*>& out) const {
  if (!root.active_ || root.destroyed_) return;
  out.push_back(&root);
  for (auto& child : root.children_) CollectActive(*child, out);
}

Object* World::FindWithTag(std::string_view tag) const {
  auto all = FindAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<Object*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<Object*> objects, found;
  CollectActive(*scene_root_, objects);
  CollectActive(*keep_root_, objects);
  // The parent test leaves out the two roots. Scene objects come before kept ones.
  for (Object* o : objects)
    if (o->parent_ && o->tag_ == tag) found.push_back(o);
  return found;
}

Object* World::Find(std::string_view name) const {
  std::vector<Object*> objects;
  CollectActive(*scene_root_, objects);
  CollectActive(*keep_root_, objects);
  for (Object* o : objects)
    if (o->parent_ && o->name_ == name) return o;
  return nullptr;
}

Object& World::Instantiate(const Template& content, Object& parent, std::string name) {
  Object& object = parent.AddChild(std::move(name));
  Guard(&object, "template", [&] {
    if (content) content(object);
  });
  // Comes after the template has filled the object, so OnCreate finds the finished content.
  AwakenPending();
  return object;
}

void World::Register(Object& object) {
  // Ids are not reused, so a stored id of a dead object cannot lead to a newer one.
  object.id_ = next_id_++;
  alive_[object.id_] = &object;
}

void World::Unregister(Object& object) { alive_.erase(object.id_); }

// Also gives null for an object whose destroy hooks have run but which still waits in the
// graveyard.
Object* World::ById(std::uint64_t id) const {
  auto it = alive_.find(id);
  if (it == alive_.end() || it->second->destroyed_) return nullptr;
  return it->second;
}

void World::AwakenPending() {
  // Awakening may create more objects; take them in rounds.
  while (!to_awaken_.empty()) {
    // The batch holds ids, so an object destroyed by an earlier callback is skipped, as is a child
    // already awakened through its parent.
    auto batch = std::move(to_awaken_);
    to_awaken_.clear();
    for (auto id : batch)
      if (Object* o = ById(id); o && !o->awake_) Awaken(*o);
  }
}

void World::Awaken(Object& object) {
  // Parents first, so a child sees a created parent.
  object.awake_ = true;
  // The size is read again on each pass, so a component that OnCreate appends to this object is
  // created in the same loop.
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (c.created_) continue;
    c.created_ = true;
    Guard(&object, "OnCreate", [&] { c.OnCreate(); });
  }
  // Enabling waits until the object's components are created, so OnEnable can rely on its
  // siblings. An inactive object gets OnCreate but not OnEnable.
  if (object.ActiveInHierarchy() && !object.destroyed_)
    for (size_t i = 0; i < object.components_.size(); ++i) {
      Component& c = *object.components_[i];
      if (c.enabled_) EnableComponent(c);
    }
  for (size_t i = 0; i < object.children_.size(); ++i) {
    Object& child = *object.children_[i];
    if (!child.awake_) Awaken(child);
  }
}

void World::EnableComponent(Component& c) {
  if (c.live_enabled_ || !c.created_) return;
  // The live flag records that OnEnable was given, apart from the wish in enabled_, and pairs it
  // with one OnDisable. Setting it before the hook keeps a nested call from repeating the hook.
  c.live_enabled_ = true;
  Guard(&c.object(), "OnEnable", [&] { c.OnEnable(); });
}

void World::DisableComponent(Component& c) {
  if (!c.live_enabled_) return;
  c.live_enabled_ = false;
  // The focus goes first, so OnFocusLost arrives before OnDisable.
  if (focus_ == &c) SetFocus(nullptr);
  Guard(&c.object(), "OnDisable", [&] { c.OnDisable(); });
}

void World::RunDestroyHooks(Object& object) {
  if (object.destroyed_) return;
  object.StopAllTasks();
  // Children go before their parent's components, so a parent's OnDestroy runs when its subtree is
  // already torn down.
  for (auto& child : object.children_) RunDestroyHooks(*child);
  for (auto& c : object.components_) {
    DisableComponent(*c);
    if (c->created_) Guard(&object, "OnDestroy", [&] { c->OnDestroy(); });
    // DisableComponent leaves the focus alone if the component was not live, and OnDestroy may
    // have taken it again; this drops the pointer without a callback.
    if (focus_ == c.get()) focus_ = nullptr;
  }
  // Set last, so ById still finds the object during its own hooks; a repeated call then returns at
  // the top.
  object.destroyed_ = true;
}

void World::DestroyNow(Object& object) {
  if (object.destroyed_ || !object.parent_) return;
  RunDestroyHooks(object);
  auto& siblings = object.parent_->children_;
  // Searched after the hooks, since they may have added or removed siblings.
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [&](const auto& p) { return p.get() == &object; });
  if (it != siblings.end()) {
    // Ownership moves to the graveyard instead of ending here, because a caller up the stack may
    // still be using the object or a list that contains it.
    graveyard_.push_back(std::move(*it));
    siblings.erase(it);
  }
}

void World::FlushDestroyed() { graveyard_.clear(); }

// Works on a list taken at the start, so objects that f adds wait for the next call. The state is
// tested again before each component because f may destroy or deactivate objects still ahead in
// the list.
void World::ForEachActiveComponent(const std::function<void(Object&, Component&)>& f) {
  std::vector<Object*> objects;
  CollectActive(*scene_root_, objects);
  CollectActive(*keep_root_, objects);
  for (Object* o : objects) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      if (o->destroyed_ || !o->ActiveInHierarchy()) break;
      Component& c = *o->components_[i];
      if (c.enabled_ && c.live_enabled_) f(*o, c);
    }
  }
}

void World::RunTasks() {
  std::vector<Object*> objects;
  CollectActive(*scene_root_, objects);
  CollectActive(*keep_root_, objects);
  double now = Time::TimeSinceStart();
  for (Object* o : objects) {
    if (o->tasks_.empty()) continue;
    // Each task is taken out while it runs, so it may stop, start or remove anything.
    size_t count = o->tasks_.size();
    std::vector<Task> keep;
    auto current = std::move(o->tasks_);
    o->tasks_.clear();
    // If the generation changes while a task runs, the rest of the batch is dropped and its
    // coroutines are destroyed along with the local list.
    unsigned generation = o->task_generation_;
    for (size_t i = 0; i < count; ++i) {
      Task& task = current[i];
      if (o->destroyed_ || o->task_generation_ != generation) break;
      auto& promise = task.handle().promise();
      using Wait = Task::promise_type::Wait;
      bool ready = true;
      switch (promise.wait) {
        // Frame needs no test: Frame() calls RunTasks once, so coming here again means the next
        // frame has arrived.
        case Wait::None: case Wait::Frame: break;
        // The tolerance lets a 0.1 s wait end on the fifth 0.02 s frame even if rounding leaves
        // the sum slightly short.
        case Wait::Seconds: ready = now + 1e-9 >= promise.wait_until_time; break;
        case Wait::Until:
          Guard(o, "task condition", [&] { ready = promise.condition && promise.condition(); });
          break;
      }
      if (ready) {
        // Cleared before resuming, because the next co_await records its own wait during the
        // resume.
        promise.wait = Wait::None;
        Guard(o, "task", [&] { task.handle().resume(); });
        // An exception in the coroutine body is stored in the promise and does not leave resume().
        // Throwing it again inside Guard handles it like an exception from a hook.
        if (promise.error) {
          auto error = promise.error;
          promise.error = nullptr;
          Guard(o, "task", [&] { std::rethrow_exception(error); });
        }
      }
      if (!task.Done() && !o->destroyed_ && o->task_generation_ == generation)
        keep.push_back(std::move(task));
    }
    if (!o->destroyed_ && o->task_generation_ == generation) {
      for (auto& t : o->tasks_) keep.push_back(std::move(t));  // started while running
      // Waiting tasks stay ahead of the ones just started, which this pass does not resume.
      o->tasks_ = std::move(keep);
    }
  }
}

void World::Frame(double real_seconds) {
  int steps = Time::BeginFrame(real_seconds);
  AwakenPending();

  // Starts, once, before the first update.
  ForEachActiveComponent([&](Object& o, Component& c) {
    if (!c.started_) {
      c.started_ = true;
      Guard(&o, "Start", [&] { c.Start(); });
    }
  });
  // Each phase ends by awakening what it created. Such objects missed this frame's Start pass, so
  // the loops below test started_ and leave them until the next frame.
  AwakenPending();

  // Keys gathered since the last frame become visible to KeyDown for this frame only. Every fixed
  // step, Update and task of the frame sees the same set; a key that arrives meanwhile waits for
  // the next one.
  keys_down_ = std::move(keys_arriving_);
  keys_arriving_.clear();

  for (int i = 0; i < steps; ++i) {
    ForEachActiveComponent([&](Object& o, Component& c) {
      if (c.started_) Guard(&o, "FixedUpdate", [&] { c.FixedUpdate(); });
    });
    AwakenPending();
  }
  ForEachActiveComponent([&](Object& o, Component& c) {
    if (c.started_) Guard(&o, "Update", [&] { c.Update(); });
  });
  AwakenPending();
  RunTasks();
  AwakenPending();
  keys_down_.clear();

  // Delayed removals that are due, then every removal of the frame.
  double now = Time::TimeSinceStart();
  for (auto it = delayed_.begin(); it != delayed_.end();) {
    if (now + 1e-9 >= it->at) {
      remove_at_end_.push_back(it->id);
      it = delayed_.erase(it);
    } else {
      ++it;
    }
  }
  // Taken out first, so a removal queued by a destroy hook goes into a fresh list for the next
  // frame and does not disturb this loop.
  auto removals = std::move(remove_at_end_);
  remove_at_end_.clear();
  // An id queued twice, or one whose ancestor went first, is skipped because ById no longer
  // returns it.
  for (auto id : removals)
    if (Object* o = ById(id)) DestroyNow(*o);
  FlushDestroyed();

  // Comes last, when the frame's callbacks have finished with the old scene.
  PerformPendingLoad();
}

void World::Draw(Canvas& canvas) {
  Rect full{0, 0, canvas_size_.x, canvas_size_.y};
  // Kept objects are drawn after the scene and so appear on top of it.
  for (auto& child : scene_root_->children_) DrawTree(*child, canvas, RootXform(*child), full);
  for (auto& child : keep_root_->children_) DrawTree(*child, canvas, RootXform(*child), full);
}

void World::ReportError(const Object* object, std::string_view what, std::string_view message) {
  ++error_count_;
  log::Error(what, " of ", object ? object->Path() : std::string("(engine)"), ": ", message);
}

// Visits the trees in the same order as Draw and lets later hits overwrite earlier ones, so the
// result is the topmost raycast target at the point.
Object* World::TopHit(Vec2 p) const {
  Object* hit = nullptr;
  Rect full{0, 0, canvas_size_.x, canvas_size_.y};
  for (auto& child : scene_root_->children_) HitTree(*child, p, RootXform(*child), full, hit);
  for (auto& child : keep_root_->children_) HitTree(*child, p, RootXform(*child), full, hit);
  return hit;
}

// What is hit need not handle pointers itself: an image on a button resolves to the button.
Object* World::HitTest(Vec2 p) const { return Receiver(TopHit(p)); }

void World::HitTree(Object& o, Vec2 p, const Xform& parent, const Rect& parent_local,
                    Object*& hit) const {
  if (!o.active_ || o.destroyed_) return;
  Rect local = LocalIn(o, parent_local);
  Xform x = OwnXform(o, parent, local);
  Rect world = x.Apply(local);
  bool inside = world.Contains(p);
  for (auto& c : o.components_)
    if (c->enabled_ && c->live_enabled_ && c->IsRaycastTarget() && inside) {
      hit = &o;  // later in draw order wins
      break;
    }
  // Clipped children do not show outside this rectangle, so they cannot be hit there. Without
  // clipping a child may stick out of its parent, and the search goes on even when the parent was
  // missed.
  if (o.clips_children && !inside) return;
  for (auto& child : o.children_) HitTree(*child, p, x, local, hit);
}

bool World::Has(const Object& o, bool (Component::*query)() const) {
  for (auto& c : o.components_)
    if (c->enabled_ && c->live_enabled_ && ((*c).*query)()) return true;
  return false;
}

Object* World::Receiver(Object* hit) const {
  // The nearest handler wins, starting with the hit object itself; the roots are left out because
  // they have no parent.
  for (Object* o = hit; o && o->parent_; o = o->parent_)
    if (Has(*o, &Component::HandlesPointer)) return o;
  return nullptr;
}

void World::Deliver(Object* target, const std::function<void(Component&)>& f,
                    std::string_view what) {
  if (!target) return;
  for (size_t i = 0; i < target->components_.size(); ++i) {
    // Tested before each component, since the previous handler may have destroyed or deactivated
    // the target.
    if (target->destroyed_ || !target->ActiveInHierarchy()) break;
    Component& c = *target->components_[i];
    if (c.enabled_ && c.live_enabled_) Guard(target, what, [&] { f(c); });
  }
  AwakenPending();
}

void World::PointerDown(int pointer, Vec2 position) {
  last_pointer_ = position;
  if (pointers_.contains(pointer)) PointerUp(pointer, position);  // a lost release
  Object* target = HitTest(position);
  PointerState state;
  // An id lets a target destroyed during the press read as null later. Zero marks a press over
  // nothing, which is still tracked for PointerPosition.
  state.target = target ? target->id_ : 0;
  state.press = state.position = position;
  pointers_[pointer] = state;
  // Pressing anything but the focused object ends the focus. This precedes the delivery, so the
  // pressed component can take the focus in OnPointerDown.
  if (focus_ && (!target || &focus_->object() != target)) SetFocus(nullptr);
  PointerEvent e{pointer, position, position};
  Deliver(target, [&](Component& c) { c.OnPointerDown(e); }, "OnPointerDown");
}

void World::PointerMove(int pointer, Vec2 position) {
  last_pointer_ = position;
  auto it = pointers_.find(pointer);
  // A pointer that is not pressed only updates last_pointer_, which Wheel relies on.
  if (it == pointers_.end()) return;
  PointerState& state = it->second;
  state.position = position;
  Object* target = ById(state.target);
  PointerEvent e{pointer, position, state.press};
  if (!target) return;
  if (!Has(*target, &Component::HandlesDrag) && !state.dragging) {
    float dx = position.x - state.press.x, dy = position.y - state.press.y;
    // Compares squares to avoid a root. A move of 6 by 8 gives 100, exactly the limit, and stays a
    // press; 7 by 8 gives 113 and looks for a dragging ancestor.
    if (dx * dx + dy * dy > kDragThreshold * kDragThreshold) {
      // Hand the pointer to the nearest ancestor that drags (a scroll list under a button).
      for (Object* o = target->parent_; o && o->parent_; o = o->parent_) {
        if (Has(*o, &Component::HandlesDrag)) {
          Deliver(target, [&](Component& c) { c.OnPointerCancel(e); }, "OnPointerCancel");
          state.target = o->id_;
          state.dragging = true;
          // The ancestor gets a press at the original spot and then, below, the current move, so
          // its drag includes the distance already covered.
          Deliver(o, [&](Component& c) { c.OnPointerDown(PointerEvent{pointer, state.press, state.press}); },
                  "OnPointerDown");
          target = o;
          break;
        }
      }
    }
  }
  Deliver(target, [&](Component& c) { c.OnPointerMove(e); }, "OnPointerMove");
}

void World::PointerUp(int pointer, Vec2 position) {
  last_pointer_ = position;
  auto it = pointers_.find(pointer);
  if (it == pointers_.end()) return;
  PointerState state = it->second;
  // Erased before any callback, so handlers already see the pointer as released.
  pointers_.erase(it);
  Object* target = ById(state.target);
  if (!target) return;
  PointerEvent e{pointer, position, state.press};
  // The target is looked up again afterwards because this handler may destroy it. Only the
  // hand-over in PointerMove sets dragging, so a target that handles drags itself can still be
  // tapped.
  Deliver(target, [&](Component& c) { c.OnPointerUp(e); }, "OnPointerUp");
  // A tap: released over the object it pressed, without having turned into a drag.
  if (!state.dragging && ById(state.target) && HitTest(position) == target)
    Deliver(target, [&](Component& c) { c.OnTap(e); }, "OnTap");
}

void World::CancelAllPointers() {
  // Moved out first, so handlers that touch the pointer table do not disturb this loop.
  auto pointers = std::move(pointers_);
  pointers_.clear();
  for (auto& [id, state] : pointers) {
    if (Object* target = ById(state.target)) {
      PointerEvent e{id, state.position, state.press};
      Deliver(target, [&](Component& c) { c.OnPointerCancel(e); }, "OnPointerCancel");
    }
  }
}

void World::Wheel(float delta) {
  // The call carries no position, so the last known one is used. The search starts at the topmost
  // hit and climbs until a component's OnWheel returns true.
  Object* hit = TopHit(last_pointer_);
  PointerEvent e{0, last_pointer_, last_pointer_};
  for (Object* o = hit; o && o->parent_; o = o->parent_) {
    bool taken = false;
    for (size_t i = 0; i < o->components_.size() && !taken; ++i) {
      if (o->destroyed_) break;
      Component& c = *o->components_[i];
      if (c.enabled_ && c.live_enabled_) Guard(o, "OnWheel", [&] { taken = c.OnWheel(e, delta); });
    }
    if (taken) break;
  }
  AwakenPending();
}

std::optional<Vec2> World::PointerPosition(int pointer) const {
  auto it = pointers_.find(pointer);
  // Only a pressed pointer has a position here.
  if (it == pointers_.end()) return std::nullopt;
  return it->second.position;
}

void World::KeyPressed(std::string name) {
  // While a text input has the focus the keyboard is its own: Escape ends the edit there and
  // does not also act as the scene's back key.
  if (focus_) {
    Component* f = focus_;
    Guard(&f->object(), "OnFocusKey", [&] { f->OnFocusKey(name); });
    return;
  }
  keys_arriving_.insert(std::move(name));
}

bool World::KeyDown(std::string_view name) const { return keys_down_.contains(name); }

void World::TextInput(std::string_view text) {
  // Text typed while nothing has the focus is dropped.
  if (!focus_) return;
  Component* f = focus_;
  Guard(&f->object(), "OnTextInput", [&] { f->OnTextInput(text); });
}

void World::SetFocus(Component* component) {
  if (focus_ == component) return;
  Component* old = focus_;
  // Switched before the old component is told, so its OnFocusLost sees the new focus and may even
  // move it again.
  focus_ = component;
  if (old) Guard(&old->object(), "OnFocusLost", [&] { old->OnFocusLost(); });
}

}  // namespace engine

#include "engine/render/Canvas.hpp"

namespace engine {

void World::DrawTree(Object& o, Canvas& canvas, const Xform& parent, const Rect& parent_local) {
  if (!o.active_ || o.destroyed_) return;
  Rect local = LocalIn(o, parent_local);
  // Scaling happens around the pivot: a rectangle from x 100, 200 wide, with pivot 0.5 and scale
  // 0.5 under an identity parent, lands at 150 to 250.
  Xform x = OwnXform(o, parent, local);
  Rect world = x.Apply(local);
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.enabled_ && c.live_enabled_) Guard(&o, "Draw", [&] { c.Draw(canvas, world); });
  }
  if (o.children_.empty()) return;
  if (o.clips_children) canvas.PushClip(world);
  // Children get the unscaled local rectangle together with the map x; passing the world rectangle
  // would apply the scale twice.
  for (auto& child : o.children_) DrawTree(*child, canvas, x, local);
  if (o.clips_children) canvas.PopClip();
}

}  // namespace engine
