// RecordingSurface: a presenter that draws nothing and records what the video
// render asks of it, for engine tests that run without a window.

#ifndef TESTS_RENDER_RECORDING_SURFACE_H_
#define TESTS_RENDER_RECORDING_SURFACE_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "video/video_surface.h"

// Appends the name of each presenter call to one list, in call order, then keeps the plane
// pointers or returns the result the test has set. The presenter calls and the test's queries may
// come from different threads, so the list and the pointers share one mutex, and calls() hands out
// a copy. A hook can run inside Render to block it or to spend simulated time.
class RecordingSurface : public VideoSurface {
 public:
  bool Init() override {
    Record("Init");
    set_init(init_result_);
    return init_result_;
  }
  void UnInit() override {
    Record("UnInit");
    set_init(false);
  }
  bool Restore() override {
    Record("Restore");
    return true;
  }
  void Update(const unsigned char* y, const unsigned char* uv) override {
    Record("Update");
    // Taken only after Record has returned: Record locks the same non-recursive mutex, so holding
    // it across that call would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the address is kept; no pixels are copied, so the buffer's lifetime stays with the
    // caller.
    last_y_ = y;
    last_uv_ = uv;
  }
  // Recorded under the same name as the two-plane form, so the call list does not tell them apart.
  void Update(const unsigned char* y,
              const unsigned char* u,
              const unsigned char* /*v*/,
              int /*luma_stride*/,
              int /*chroma_stride*/) override {
    Record("Update");
    std::lock_guard<std::mutex> lock(mutex_);
    last_y_ = y;
    last_uv_ = u;
  }
  bool Render() override {
    Record("Render");
    if (on_render_) {
      // Runs without mutex_ held, so a hook that blocks here leaves calls() and CountOf() usable
      // from the test thread.
      on_render_();
    }
    return render_result_;
  }
  void Prepare() override { Record("Prepare"); }
  void ReleaseThread() override { Record("ReleaseThread"); }

  // Set before the render starts.
  void set_init_result(bool result) { init_result_ = result; }
  void set_render_result(bool result) { render_result_ = result; }
  void set_on_render(std::function<void()> hook) { on_render_ = std::move(hook); }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int CountOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const std::string& call : calls_) {
      // Whole names are compared: after UnInit, Init, CountOf("Init") is 1.
      count += call == name;
    }
    return count;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  const unsigned char* last_y() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_y_;
  }

 private:
  void Record(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(name);
  }

  std::atomic<bool> init_result_{true};
  std::atomic<bool> render_result_{true};
  // Neither atomic nor guarded, so it must not be replaced while Render may be running.
  std::function<void()> on_render_;
  std::mutex mutex_;
  std::vector<std::string> calls_;          // Guarded by mutex_.
  const unsigned char* last_y_ = nullptr;   // Guarded by mutex_.
  const unsigned char* last_uv_ = nullptr;  // Guarded by mutex_.
};

#endif  // TESTS_RENDER_RECORDING_SURFACE_H_
