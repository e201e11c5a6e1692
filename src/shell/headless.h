#pragma once

#include <istream>
#include <ostream>

#include "core/host.h"
#include "shell/simulator.h"
#include "shell/window_canvas.h"

namespace zk {

// Message boxes of a run without a window: written to standard error and
// taken as answered with OK.
class HeadlessHost final : public Host {
 public:
  void ShowMessageBox(const char* caption, const char* text) override;
  void RequestWindowRepaint() override {}
};

// Runs a driver script against a started simulator, one command a line:
//   press X Y | move X Y | release X Y   left button at window client (X, Y)
//   wheel N                              N wheel steps, positive turns up
//   wait MS                              MS of controller time, in 10 ms ticks
//   screenshot FILE | screen FILE        PNG of the window or of the screen
//   layout-state FILE                    JSON of the virtual layout's products
//   take-locomotive ADDRESS [PASSWORD]   take control of a locomotive, as the
//                                        selection page picks one
//   expect-message TEXT                  an error unless the controller shows
//                                        the message TEXT now
//   close                                the orderly stop with the save
// '#' starts a comment. Input only reaches the controller in the ticks that
// follow it, as in the window. A script that ends without close saves
// nothing. A simulator that keeps to the wall clock waits as long as a
// wait says; otherwise waits run as fast as they can. Returns the exit status: 0, or 1 after an
// error naming its line.
int RunScript(std::istream& script, Simulator& simulator, WindowCanvas& canvas,
              std::ostream& errors);

}  // namespace zk
