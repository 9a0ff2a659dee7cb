/*
 * Implements the object tree and the switching of components on and off. An object counts as
 * active only if it and all its ancestors are, so changes to a flag or a parent compare that state
 * before and after and pass a real change down the subtree. Until awake_ is set, such changes are
 * only recorded. New children and removals are queued in the World by id.
 */
#include "engine/core/Object.hpp"

#include <algorithm>

#include "engine/core/Time.hpp"
#include "engine/core/Transform.hpp"
#include "engine/core/World.hpp"

namespace engine {

World& Component::world() const { return object_->world(); }

bool Component::IsActiveAndEnabled() const {
  return enabled_ && object_ && object_->ActiveInHierarchy() && !object_->IsDestroyed();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // On a sleeping or inactive object only the flag changes; PropagateActive reads it when the
  // object becomes active.
  if (!object_ || !object_->awake_ || !object_->ActiveInHierarchy()) return;
  if (enabled) object_->world().EnableComponent(*this);
  else object_->world().DisableComponent(*this);
}

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) {
  world_->Register(*this);
}

Object::~Object() {
  // Tasks go first, since they may still refer to the children and components destroyed after
  // them.
  tasks_.clear();
  children_.clear();
  components_.clear();
  world_->Unregister(*this);
}

std::string Object::Path() const {
  if (!parent_) return name_;
  // The root's name is left out below it: Play inside Panel under the root gives "Panel/Play".
  std::string parent_path = parent_->parent_ ? parent_->Path() + "/" : "";
  return parent_path + name_;
}

bool Object::ActiveInHierarchy() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void Object::SetActive(bool active) {
  if (active_ == active) return;
  bool was = ActiveInHierarchy();
  active_ = active;
  bool now = ActiveInHierarchy();
  // Switching on a child of an inactive parent changes nothing in effect, so no hooks run.
  if (was != now && awake_) PropagateActive(now);
}

void Object::PropagateActive(bool now_active) {
  if (!now_active) StopAllTasks();
  for (auto& c : components_) {
    if (!c->enabled_ || !c->created_) continue;
    if (now_active) world_->EnableComponent(*c);
    else world_->DisableComponent(*c);
  }
  // A child switched off itself is inactive either way, so its whole subtree is skipped.
  for (auto& child : children_)
    if (child->active_) child->PropagateActive(now_active);
}

Object& Object::AddChild(std::string name) {
  auto child = std::make_unique<Object>(*world_, std::move(name));
  child->parent_ = this;
  Object& ref = *child;
  children_.push_back(std::move(child));
  world_->to_awaken_.push_back(ref.id_);
  return ref;
}

Object& Object::AddChild(std::string name, const Template& content) {
  Object& child = AddChild(std::move(name));
  // The child is not awake yet, so components added here get OnCreate only later, with their
  // fields filled.
  if (content) content(child);
  return child;
}

void Object::SetParent(Object& new_parent, int index) {
  // The root cannot be moved, and a move under itself or a descendant is ignored.
  if (&new_parent == this || !parent_) return;
  for (const Object* o = &new_parent; o; o = o->parent_)
    if (o == this) return;  // would make a cycle
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& p) { return p.get() == this; });
  if (it == siblings.end()) return;
  std::unique_ptr<Object> self = std::move(*it);
  siblings.erase(it);
  bool was = ActiveInHierarchy();
  parent_ = &new_parent;
  auto& dest = new_parent.children_;
  // The index counts after removal from the old place: moving A to 1 in A, B, C gives B, A, C.
  if (index < 0 || index > static_cast<int>(dest.size())) index = static_cast<int>(dest.size());
  dest.insert(dest.begin() + index, std::move(self));
  bool now = ActiveInHierarchy();
  if (was != now && awake_) PropagateActive(now);
}

int Object::SiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].get() == this) return static_cast<int>(i);
  return -1;
}

void Object::SetSiblingIndex(int index) {
  if (parent_) SetParent(*parent_, index);
}

Object* Object::FindChild(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name && !c->destroyed_) return c.get();
  return nullptr;
}

// An empty path returns this object, and a missing name at any step returns null.
Object* Object::FindPath(std::string_view path) const {
  const Object* o = this;
  while (o && !path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    o = o->FindChild(part);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Object*>(o);
}

Rect Object::LocalRect() const {
  Rect parent_local = parent_ ? parent_->LocalRect()
                              : Rect{0, 0, world_->CanvasSize().x, world_->CanvasSize().y};
  if (!parent_) return parent_local;
  // The parent's origin is zeroed, so the result is relative to the parent's corner.
  Rect r = layout.Resolve(Rect{0, 0, parent_local.w, parent_local.h});
  r.x += position.x;
  r.y += position.y;
  return r;
}

Rect Object::WorldRect() const {
  // Walk from the root down, as drawing does.
  std::vector<const Object*> chain;
  // The root is left out, as its rectangle is the canvas itself.
  for (const Object* o = this; o->parent_; o = o->parent_) chain.push_back(o);
  Vec2 canvas = world_->CanvasSize();
  Rect local{0, 0, canvas.x, canvas.y};
  if (chain.empty()) return local;
  detail::Xform x = detail::RootXform(*chain.back());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Each rectangle is laid out inside the one before it, while x gathers the transforms on the
    // way down.
    local = detail::LocalIn(**it, local);
    x = detail::OwnXform(**it, x, local);
  }
  return x.Apply(local);
}

void Object::Attach(std::unique_ptr<Component> component) {
  component->object_ = this;
  Component& c = *component;
  components_.push_back(std::move(component));
  // A component added to a live object is created and enabled at once.
  if (awake_) {
    c.created_ = true;
    world_->Guard(this, "OnCreate", [&] { c.OnCreate(); });
    if (c.enabled_ && ActiveInHierarchy()) world_->EnableComponent(c);
  }
}

void Object::StartTask(Task task) {
  if (task.Done() || destroyed_) return;
  tasks_.push_back(std::move(task));
}

void Object::StopAllTasks() {
  ++task_generation_;
  tasks_.clear();
}

void Object::Destroy(double delay) {
  if (destroyed_) return;
  // The due time is absolute: a delay of 1.5 at time 12 falls due at 13.5. destroyed_ stays unset
  // here, so the object keeps working until the world removes it.
  if (delay > 0) world_->delayed_.push_back({id_, Time::TimeSinceStart() + delay});
  else world_->remove_at_end_.push_back(id_);
}

}  // namespace engine
