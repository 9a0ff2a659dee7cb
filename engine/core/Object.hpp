#pragma once
// Objects, their components and the world that holds the scenes.
//
// An object has a name, a tag, an active flag, ordered children (order = draw order and
// hit-test order), a layout rectangle, a local position and scale, components and tasks.
// Objects belong to the world: the active scene's tree, or the tree of objects kept alive
// across scene loads. Removal is deferred to the end of the frame, so a handler may remove
// anything, itself included, and carry on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Math.hpp"
#include "engine/core/Task.hpp"

namespace engine {

class Object;
class World;
class Canvas;

struct PointerEvent {
  int pointer = 0;        // 0 = mouse, 1.. = touch fingers
  Vec2 position;          // canvas units
  Vec2 press_position;    // where this pointer went down
};

// A template builds an object's content (components, fields, children) into a fresh object.
using Template = std::function<void(Object&)>;

class Component {
 public:
  virtual ~Component() = default;
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Object& object() const { return *object_; }
  World& world() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on an object that is active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Lifecycle hooks, all on the main thread.
  virtual void OnCreate() {}   // once, after the builder has filled the fields
  virtual void OnEnable() {}
  virtual void Start() {}      // once, before the first Update
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnAnimationEnd() {}  // the object's fall animation reached its end

  // Pointer hooks. Events go to the object the pointer pressed (see World::PointerDown).
  virtual bool HandlesPointer() const { return false; }  // stops the search for a receiver
  virtual bool HandlesDrag() const { return false; }     // takes over a pointer that moves
  virtual bool IsRaycastTarget() const { return false; } // catches the pointer when hit
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  virtual void OnPointerMove(const PointerEvent&) {}
  virtual void OnPointerCancel(const PointerEvent&) {}   // a drag owner took the pointer over
  virtual void OnTap(const PointerEvent&) {}
  // The mouse wheel over this object or a descendant: `delta` in notches, positive away from the
  // user. Return true to take it; otherwise it goes on to the ancestors (see World::Wheel).
  virtual bool OnWheel(const PointerEvent&, float /*delta*/) { return false; }
  // Keyboard focus (text inputs).
  virtual void OnTextInput(std::string_view) {}
  virtual void OnFocusKey(std::string_view) {}
  virtual void OnFocusLost() {}

  // Drawing, in the object's canvas rectangle.
  virtual void Draw(Canvas&, const Rect&) {}

 private:
  friend class Object;
  friend class World;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool live_enabled_ = false;  // OnEnable called and OnDisable not yet
};

class Object {
 public:
  Object(World& world, std::string name);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  World& world() const { return *world_; }
  std::uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  // Slash-separated names from the root of its tree, for logs and scripts.
  std::string Path() const;

  bool ActiveSelf() const { return active_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  bool IsDestroyed() const { return destroyed_; }

  // Tree.
  Object* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
  Object& AddChild(std::string name);
  Object& AddChild(std::string name, const Template& content);
  // Moves this object under another parent, at `index` (-1: last).
  void SetParent(Object& new_parent, int index = -1);
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  Object* FindChild(std::string_view name) const;
  // A descendant by slash-separated names ("Panel/Play").
  Object* FindPath(std::string_view path) const;

  // Placement.
  Layout layout;
  Vec2 position;          // added to the laid-out rectangle
  Vec2 scale{1, 1};       // around the layout pivot, applies to children too
  bool clips_children = false;  // children draw and hit only inside this rectangle
  bool world_space = false;     // a top-level object that moves against the camera
  Rect WorldRect() const;       // canvas rectangle after layout, position and scales
  Rect LocalRect() const;       // rectangle in the parent's unscaled space

  // Components.
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Attach(std::move(owned));
    return ref;
  }
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInParent() const {
    for (const Object* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Tasks. A task ends with its object, and when the object goes inactive.
  void StartTask(Task task);
  void StopAllTasks();
  bool HasTasks() const { return !tasks_.empty(); }

  // Removes the object (and its children) at the end of this frame, or after `delay` scaled
  // seconds.
  void Destroy(double delay = 0);

 private:
  friend class World;
  friend class Component;
  void Attach(std::unique_ptr<Component> component);
  void PropagateActive(bool now_active);

  World* world_;
  std::uint64_t id_;
  std::string name_;
  std::string tag_;
  bool active_ = true;
  bool destroyed_ = false;
  bool awake_ = false;
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<Task> tasks_;
  unsigned task_generation_ = 0;  // bumped by StopAllTasks, so a running task knows
};

}  // namespace engine
