#pragma once
// The world: the scene build list, the active scene, objects kept alive across loads, the
// frame loop's phases, pointer and key dispatch, and the exception boundary.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.hpp"

namespace engine {

namespace detail {
struct Xform;
}

using SceneBuilder = std::function<void(Object& root)>;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The one world of the program (set by its constructor).
  static World& Current();

  // Scene build list: position 0 is the home scene.
  void AddScene(std::string name, SceneBuilder builder);
  int SceneCount() const { return static_cast<int>(scenes_.size()); }
  int SceneIndex(std::string_view name) const;  // -1 when unknown
  const std::string& SceneName(int index) const;

  // Loads take effect at the end of the frame, after the calling handler has returned. The
  // last request of a frame wins. An unknown name or position is logged and ignored.
  void LoadScene(std::string_view name);
  void LoadScene(int index);
  void ReloadScene();
  bool HasPendingLoad() const { return pending_load_.has_value(); }
  const std::string& ActiveSceneName() const { return active_name_; }
  int ActiveSceneIndex() const { return active_index_; }
  // Performs a pending load now (the engine calls it at the end of each frame).
  void PerformPendingLoad();

  using SceneLoadedListener = std::function<void(const std::string& name, int index)>;
  int AddSceneLoadedListener(SceneLoadedListener listener);
  void RemoveSceneLoadedListener(int id);

  // Moves a root object of the scene into the tree that survives scene loads.
  void KeepAlive(Object& object);

  Object& SceneRoot() { return *scene_root_; }
  Object& KeepAliveRoot() { return *keep_root_; }

  // Finding: active objects only, the scene first, then the kept-alive tree.
  Object* FindWithTag(std::string_view tag) const;
  std::vector<Object*> FindAllWithTag(std::string_view tag) const;
  Object* Find(std::string_view name) const;

  // Copies a template into a container: a fresh object built by the template, created and
  // enabled at once.
  Object& Instantiate(const Template& content, Object& parent, std::string name = "");

  // Removes an object at once: its hooks run now and it leaves the tree; memory is freed at the
  // end of the frame.
  void DestroyNow(Object& object);

  // Frame phases. Frame() runs: starts, fixed steps, updates, tasks, delayed removals, removals,
  // the pending scene load. Input may arrive between frames at any time.
  void Frame(double real_seconds);
  void Draw(Canvas& canvas);

  // Canvas size in reference units (800 × 480 stretched to the window's aspect).
  Vec2 CanvasSize() const { return canvas_size_; }
  void SetCanvasSize(Vec2 size) { canvas_size_ = size; }

  // Pointers: each pointer is delivered to the object it pressed.
  void PointerDown(int pointer, Vec2 position);
  void PointerMove(int pointer, Vec2 position);
  void PointerUp(int pointer, Vec2 position);
  void CancelAllPointers();
  // The mouse wheel at the last pointer position: offered to the object hit there and then its
  // ancestors, until a component's OnWheel takes it.
  void Wheel(float delta);
  std::optional<Vec2> PointerPosition(int pointer = 0) const;
  Vec2 LastPointerPosition() const { return last_pointer_; }
  // The object that would receive a press at `position` (nullptr: none).
  Object* HitTest(Vec2 position) const;

  // Keys by name ("Escape", "Return", "A", ...). KeyDown is true for the frame after the press.
  // While a component has the focus, keys go to it alone.
  void KeyPressed(std::string name);
  bool KeyDown(std::string_view name) const;
  void TextInput(std::string_view text);
  void SetFocus(Component* component);
  Component* Focus() const { return focus_; }

  // Runs f; an exception escaping it is logged with the object's path and swallowed.
  template <typename F>
  void Guard(const Object* object, std::string_view what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      ReportError(object, what, e.what());
    } catch (...) {
      ReportError(object, what, "unknown error");
    }
  }
  int ErrorCount() const { return error_count_; }

  // Objects created since the last flush get OnCreate and OnEnable here.
  void AwakenPending();

  bool IsAlive(std::uint64_t id) const { return alive_.contains(id); }
  Object* ById(std::uint64_t id) const;

 private:
  friend class Object;
  friend class Component;
  void ReportError(const Object* object, std::string_view what, std::string_view message);
  void Register(Object& object);
  void Unregister(Object& object);
  void Awaken(Object& object);
  void RunDestroyHooks(Object& object);
  void CollectActive(Object& root, std::vector<Object*>& out) const;
  void ForEachActiveComponent(const std::function<void(Object&, Component&)>& f);
  void RunTasks();
  void FlushDestroyed();
  void DrawTree(Object& object, Canvas& canvas, const detail::Xform& parent, const Rect& parent_local);
  void HitTree(Object& object, Vec2 p, const detail::Xform& parent, const Rect& parent_local,
               Object*& hit) const;
  Object* TopHit(Vec2 p) const;  // the topmost raycast target under p
  Object* Receiver(Object* hit) const;
  // Whether a live component of the object answers yes (HandlesPointer, HandlesDrag).
  static bool Has(const Object& o, bool (Component::*query)() const);
  void Deliver(Object* target, const std::function<void(Component&)>& f, std::string_view what);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);

  struct SceneEntry {
    std::string name;
    SceneBuilder builder;
  };
  std::vector<SceneEntry> scenes_;
  std::optional<int> pending_load_;
  std::string active_name_;
  int active_index_ = -1;
  std::map<int, SceneLoadedListener> listeners_;
  int next_listener_ = 1;

  std::unique_ptr<Object> scene_root_;
  std::unique_ptr<Object> keep_root_;
  std::vector<std::unique_ptr<Object>> graveyard_;
  std::vector<std::uint64_t> to_awaken_;
  struct DelayedRemoval {
    std::uint64_t id;
    double at;
  };
  std::vector<DelayedRemoval> delayed_;
  std::vector<std::uint64_t> remove_at_end_;
  std::unordered_map<std::uint64_t, Object*> alive_;
  std::uint64_t next_id_ = 1;

  Vec2 canvas_size_{800, 480};
  struct PointerState {
    std::uint64_t target = 0;
    Vec2 press;
    Vec2 position;
    bool dragging = false;
  };
  std::map<int, PointerState> pointers_;
  Vec2 last_pointer_;
  std::set<std::string, std::less<>> keys_down_;
  std::set<std::string, std::less<>> keys_arriving_;
  Component* focus_ = nullptr;
  int error_count_ = 0;
};

}  // namespace engine
