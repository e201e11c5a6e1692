#pragma once

#include <cstdint>
#include <utility>

namespace zk {

// OperationBusy held for as long as an operation runs: the home button is
// refused meanwhile. The flag clears when the hold is released or destroyed,
// so an operation that ends on any path cannot leave the controller locked.
class BusyHold {
 public:
  BusyHold() = default;
  explicit BusyHold(std::uint8_t& flag) : flag_(&flag) { flag = 1; }
  BusyHold(BusyHold&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  BusyHold& operator=(BusyHold&& other) noexcept {
    std::uint8_t* const taken = std::exchange(other.flag_, nullptr);
    // A new hold of the same flag carries the operation on: no release between.
    if (taken != flag_) Release();
    flag_ = taken;
    return *this;
  }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
  ~BusyHold() { Release(); }

  void Release() {
    if (flag_ != nullptr) *std::exchange(flag_, nullptr) = 0;
  }
  bool Held() const { return flag_ != nullptr; }

 private:
  std::uint8_t* flag_ = nullptr;
};

}  // namespace zk
