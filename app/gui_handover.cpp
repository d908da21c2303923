#include "app/gui_handover.h"

#include <QObject>
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QX_ANNOTATE_HANDOVER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QX_ANNOTATE_HANDOVER 1
#endif

#ifdef QX_ANNOTATE_HANDOVER
#include <sanitizer/tsan_interface.h>
#endif

namespace qx {
namespace {

#ifdef QX_ANNOTATE_HANDOVER
void Release(const void* edge) {
  __tsan_release(const_cast<void*>(edge));
}
void Acquire(const void* edge) {
  __tsan_acquire(const_cast<void*>(edge));
}
#else
void Release(const void*) {}
void Acquire(const void*) {}
#endif

// The functor Qt carries across. Qt moves it into the call object it posts
// and writes nothing of ours after that, so the release belongs at the end
// of the last move: an earlier one would leave Qt's own copy of the capture
// unordered with the GUI thread's read of it. The edge is this object's own
// address, so the GUI thread synchronises with this one post and not with
// every later one.
class Handover {
 public:
  explicit Handover(std::function<void()> f) : f_(std::move(f)) { Release(this); }
  Handover(Handover&& other) noexcept : f_(std::move(other.f_)) { Release(this); }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;
  Handover& operator=(Handover&&) = delete;
  // Whichever thread Qt destroys the call object on (the waiting caller's,
  // for a blocking call), and also when Qt drops the call unrun because its
  // context is gone.
  ~Handover() { Acquire(this); }

  void operator()() {
    Acquire(this);
    if (f_) f_();
    Release(this);
  }

 private:
  std::function<void()> f_;
};

}  // namespace

void PostToGui(QObject* context, std::function<void()> f) {
  QMetaObject::invokeMethod(context, Handover(std::move(f)), Qt::QueuedConnection);
}

void RunOnGuiAndWait(QObject* context, const std::function<void()>& f) {
  // The caller's f outlives the wait; its address is the edge back.
  const void* back = &f;
  QMetaObject::invokeMethod(context, Handover([&f, back] {
                              f();
                              Release(back);
                            }),
                            Qt::BlockingQueuedConnection);
  Acquire(back);
}

}  // namespace qx
