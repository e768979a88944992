// A move-only owner of one of the host system's own handles (a POSIX file
// descriptor, a Windows HANDLE), closed when the owner goes. `Native` names
// the handle's type (`Handle`), the value that stands for none (`none()`)
// and how one is closed (`close`).
#pragma once

#include <utility>

namespace platform::emulated {

template <typename Native>
class NativeHandle {
 public:
  using Handle = typename Native::Handle;

  NativeHandle() = default;
  explicit NativeHandle(Handle handle) : handle_(handle) {}
  NativeHandle(NativeHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, Native::none())) {}
  NativeHandle& operator=(NativeHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, Native::none());
    }
    return *this;
  }
  NativeHandle(const NativeHandle&) = delete;
  NativeHandle& operator=(const NativeHandle&) = delete;
  ~NativeHandle() { reset(); }

  [[nodiscard]] Handle get() const { return handle_; }
  [[nodiscard]] bool is_open() const { return handle_ != Native::none(); }

  void reset() {
    if (is_open()) {
      Native::close(handle_);  // the result of a close is not looked at
      handle_ = Native::none();
    }
  }

 private:
  Handle handle_ = Native::none();
};

}  // namespace platform::emulated
