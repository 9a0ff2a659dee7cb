#pragma once
// Stepwise tasks: C++20 coroutines owned by an object and resumed by the engine once per frame.
//   engine::Task Blink(Object& o) { co_await engine::WaitSeconds(0.5); ... }
// Waits use scaled time, so a time scale of 0 holds every timed wait.
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Task {
 public:
  struct promise_type {
    // What the task waits for before its next step.
    enum class Wait { None, Seconds, Until, Frame };
    Wait wait = Wait::None;
    double wait_until_time = 0;  // scaled time at which a Seconds wait ends
    std::function<bool()> condition;
    std::exception_ptr error;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) { Reset(); handle_ = std::exchange(o.handle_, {}); }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool Done() const { return !handle_ || handle_.done(); }
  Handle handle() const { return handle_; }
  void Reset() { if (handle_) { handle_.destroy(); handle_ = {}; } }

 private:
  Handle handle_;
};

// Awaitables. They only record the wait in the promise; the scheduler decides when to resume.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition && condition(); }
  void await_suspend(Task::Handle h) noexcept {
    h.promise().wait = Task::promise_type::Wait::Until;
    h.promise().condition = std::move(condition);
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept { h.promise().wait = Task::promise_type::Wait::Frame; }
  void await_resume() const noexcept {}
};

}  // namespace engine
