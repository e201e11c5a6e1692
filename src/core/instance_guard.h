#pragma once

namespace zk {

// Only one simulator may run on a data folder at a time.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // True when this process now holds the guard; false when another copy runs.
  virtual bool Acquire() = 0;
};

}  // namespace zk
