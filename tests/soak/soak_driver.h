#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/page_manager.h"
#include "virtual/virtual_air.h"

namespace zk {

// A long run of one simulator on a virtual layout: random touches (mostly
// on the buttons of the page on the screen, so the run moves through the
// pages that exist), knob turns and home presses, over a lossy air. After
// every step it checks that the controller still runs, that the page on the
// screen is one of the table, that a copy of the flash mounts with the
// files the controller knows, and that the product list reads record by
// record.
struct SoakOptions {
  std::uint64_t controllerMs = 600'000;
  std::uint32_t seed = 1;
  std::filesystem::path dataFolder;
  std::filesystem::path programFolder;  // its resources and shipped layouts
  std::filesystem::path layoutFile;
  AirConditions air{.dropPercent = 20, .duplicatePercent = 5, .maxDelayMs = 10};
};

struct SoakReport {
  std::uint64_t steps = 0;
  std::uint64_t controllerMs = 0;
  std::array<std::uint64_t, PageManager::kTableSize> pageVisits{};
  std::uint64_t peakMemoryKiB = 0;  // the process's, 0 where the system does not say
  std::string failure;              // empty: every check held

  int PagesVisited() const;
};

SoakReport RunSoak(const SoakOptions& options);

}  // namespace zk
