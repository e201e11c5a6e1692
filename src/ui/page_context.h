#pragma once

#include <array>
#include <cstdint>

#include "core/page_id.h"
#include "ui/operation_busy.h"
#include "ui/touch_input.h"

namespace zk {

class Dialogs;
class Drawing;
class FileSystem;
class PageManager;
class SoftTimers;
class Widgets;
struct CalibrationRecord;
struct ControllerConfiguration;
struct HardwareDescription;
class DeviceRecords;
class ProductControl;
class ProductList;
class ProductSelection;
class TransferEngine;
struct LoadingNotice;
struct ChargerStatus;

// The help page's topic and the page it returns to.
struct HelpRequest {
  std::array<char, 32> topic{};
  std::uint32_t returnPage = kPageMain;
};

// What a page reaches: the screen and its input, the dialogs, the controller's
// own records and the parts that run the layout. The controller fills it; a
// page includes the headers of just the parts it uses.
struct PageContext {
  Drawing& Draw;
  Widgets& Ui;
  PageManager& Pages;
  zk::Dialogs& Dialogs;
  const TouchInput& Touch;
  std::uint16_t& KnobValue;
  std::int32_t*& KnobTarget;
  std::uint8_t& OperationBusy;
  SoftTimers& Timers;
  FileSystem& Fs;
  HelpRequest& Help;
  ControllerConfiguration& Configuration;
  CalibrationRecord& Calibration;
  const HardwareDescription& Hardware;
  ProductList& Products;
  ProductControl& Control;
  ProductSelection& Selection;
  DeviceRecords& Devices;
  TransferEngine& Transfers;
  LoadingNotice& BeingLoaded;
  const ChargerStatus& Charger;

  // The help button of a page: show its topic, come back to it afterwards.
  void RequestHelp(const char* topic, PageId returnPage);
  BusyHold HoldBusy() { return BusyHold(OperationBusy); }
};

}  // namespace zk
