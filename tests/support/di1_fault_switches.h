#pragma once

#include <cstddef>

#include "virtual/virtual_di1.h"

namespace zk::test {

// Switches that make a virtual DI-1 misbehave, for tests of the PC's side:
// give them to the device with SetFaults and flip them at any time.
class Di1FaultSwitches final : public Di1Faults {
 public:
  bool Plugged() override { return plugged; }
  std::size_t InputReportLength(std::size_t length) override {
    return inputLength != 0 ? inputLength : length;
  }
  std::size_t OutputReportLength(std::size_t length) override {
    return outputLength != 0 ? outputLength : length;
  }
  bool WriteCompletes() override { return !stallWrites; }
  bool ReadAnswers() override {
    if (silent || (failReadAfter >= 0 && readsAnswered_ >= failReadAfter)) return false;
    ++readsAnswered_;
    return true;
  }
  int ReadLength(int length) override { return shortReads ? length - 1 : length; }

  bool plugged = true;
  bool silent = false;          // reads never answer
  bool stallWrites = false;     // writes never complete
  int failReadAfter = -1;       // reads after this many answered time out (-1 never)
  bool shortReads = false;      // input reports arrive one byte short
  std::size_t inputLength = 0;  // report lengths the device claims; 0 the true ones
  std::size_t outputLength = 0;

 private:
  int readsAnswered_ = 0;
};

}  // namespace zk::test
