/*
 * Runs a text script against the simulator without a window, one command per line: mouse and wheel
 * input, waits counted in controller ticks, pictures of the screen or the whole window, changes to
 * a virtual layout's products, taking a locomotive, and checking the shown message. RunScript
 * hands each line to a ScriptRunner and stops at the first line that fails, writing its number and
 * error and returning 1, while 0 means every line ran. After close only blank or comment lines may
 * follow. HeadlessHost writes message boxes to standard error instead of showing them.
 */
#include "shell/headless.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "platform/png_writer.h"
#include "platform/utf8_path.h"
#include "products/product_list.h"
#include "shell/screenshot.h"

namespace zk {

namespace {

// The carriage return lets scripts with CRLF line ends parse, since getline keeps it.
constexpr std::string_view kBlanks = " \t\r";
// About 49 days of controller time; longer than any run needs, and short
// enough that its ticks never overflow.
constexpr std::uint64_t kLongestWaitMs = 4294967295;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // " ab " gives first 1 and last 2, so the view "ab".
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Splits off the first word of `text`, leaving the rest trimmed.
std::string_view NextWord(std::string_view& text) {
  // With no blank the whole text is the word and the rest is empty.
  const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
  const std::string_view word = text.substr(0, end);
  text = Trim(text.substr(end));
  return word;
}

template <typename Number>
bool ParseNumber(std::string_view word, Number& value) {
  // from_chars refuses a leading '+', so it is stripped here; a lone "+" then leaves an empty
  // word, which fails.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be a number: "12px" fails, and an unsigned Number refuses a minus sign.
  return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

// A radio address, decimal or 0x hex.
bool ParseAddress(std::string_view address, std::uint32_t& value) {
  const bool hex = address.starts_with("0x") || address.starts_with("0X");
  const std::string_view digits = hex ? address.substr(2) : address;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  // A bare "0x" leaves no digits and fails; a value past 32 bits fails as out of range.
  return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
}

// Keeps only whether close has run; every other command acts on the simulator or canvas at once.
class ScriptRunner {
 public:
  ScriptRunner(Simulator& simulator, WindowCanvas& canvas)
      : simulator_(simulator), canvas_(canvas) {}

  // Runs one line; false with `error` set when it cannot.
  bool Run(std::string_view line, std::string& error) {
    // A '#' starts a comment anywhere, so a file name cannot contain one.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) return true;
    if (closed_) return Fail(error, "nothing may follow close");
    const std::string_view command = NextWord(line);
    if (command == "press" || command == "move" || command == "release") {
      return Mouse(command, line, error);
    }
    if (command == "wheel") return Wheel(line, error);
    if (command == "wait") return Wait(line, error);
    // screen writes only the controller's screen; screenshot first paints the whole window,
    // interface indicator included.
    if (command == "screenshot" || command == "screen") return Picture(command, line, error);
    if (command == "layout-state") return LayoutState(line, error);
    if (command == "layout-set") return LayoutSet(line, error);
    if (command == "layout-power-cycle" || command == "layout-press-reset") {
      return LayoutRestart(command, line, error);
    }
    if (command == "take-locomotive") return TakeLocomotive(line, error);
    if (command == "expect-message") return ExpectMessage(line, error);
    if (command == "close") {
      if (!line.empty()) return Fail(error, "close takes no arguments");
      // The simulator is stopped once; closed_ then refuses every later command.
      simulator_.Stop();
      closed_ = true;
      return true;
    }
    return Fail(error, "unknown command \"" + std::string(command) + "\"");
  }

 private:
  static bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
  }

  bool Mouse(std::string_view command, std::string_view args, std::string& error) {
    int x = 0;
    int y = 0;
    const std::string_view xWord = NextWord(args);
    const std::string_view yWord = NextWord(args);
    // release also needs X and Y inside the window, though it does not pass them on.
    if (!ParseNumber(xWord, x) || !ParseNumber(yWord, y) || !args.empty() || x < 0 ||
        x >= WindowCanvas::kWidth || y < 0 || y >= WindowCanvas::kHeight) {
      return Fail(error, std::string(command) + " needs X Y inside the 400 x 670 window");
    }
    if (command == "press") {
      simulator_.MousePress(x, y);
    } else if (command == "move") {
      simulator_.MouseMove(x, y);
    } else {
      simulator_.MouseRelease();
    }
    return true;
  }

  bool Wheel(std::string_view args, std::string& error) {
    int steps = 0;
    if (!ParseNumber(NextWord(args), steps) || !args.empty() || steps < -1000 || steps > 1000) {
      return Fail(error, "wheel needs a step count from -1000 to 1000");
    }
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
      simulator_.MouseWheel(steps);
    }
    return true;
  }

  bool Wait(std::string_view args, std::string& error) {
    std::uint64_t ms = 0;
    if (!ParseNumber(NextWord(args), ms) || !args.empty() || ms > kLongestWaitMs) {
      return Fail(error, "wait needs a number of milliseconds from 0 to 4294967295");
    }
    // Whole ticks, rounded up, so that any wait lets the controller run.
    // The wall clock may start to count within a wait (an update begins):
    // its ticks are then due from that moment on.
    const std::uint64_t ticks = (ms + Simulator::kTickMs - 1) / Simulator::kTickMs;
    auto due = std::chrono::steady_clock::now();
    for (std::uint64_t tick = 0; tick < ticks; ++tick) {
      if (simulator_.KeepsToWallClock()) {
        std::this_thread::sleep_until(due);
        // Each deadline is the previous one plus a tick, so the time Tick itself takes does not
        // add up over a long wait.
        due += std::chrono::milliseconds(Simulator::kTickMs);
      } else {
        due = std::chrono::steady_clock::now();
      }
      // Without the wall clock, ticks run back to back as fast as the loop goes.
      simulator_.Tick();
    }
    return true;
  }

  bool Picture(std::string_view command, std::string_view file, std::string& error) {
    if (file.empty()) return Fail(error, std::string(command) + " needs a file name");
    const std::filesystem::path path = PathFromUtf8(file);
    Controller& controller = simulator_.controller();
    bool written;
    if (command == "screen") {
      written = WriteScreenPng(path, controller.Screen());
    } else {
      // The canvas is repainted from the present state so the picture matches the moment of the
      // command.
      canvas_.Paint(controller.RadioInterfacePresent(), controller.Screen());
      written = WriteWindowPng(path, canvas_);
    }
    if (!written) return Fail(error, "cannot write " + path.string());
    return true;
  }

  bool LayoutState(std::string_view file, std::string& error) {
    if (file.empty()) return Fail(error, "layout-state needs a file name");
    const VirtualLayout* layout = simulator_.Layout();
    if (layout == nullptr) return Fail(error, "layout-state needs a virtual layout (--layout)");
    const std::filesystem::path path{std::string(file)};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << layout->State().dump(2) << '\n';
    // Closing before the check makes a failed flush count as a failed write.
    out.close();
    if (!out) return Fail(error, "cannot write " + path.string());
    return true;
  }

  // The layout's product a script names by its address, decimal or 0x hex.
  SimulatedProduct* LayoutProduct(std::string_view command, std::string_view address,
                                  std::string& error) {
    VirtualLayout* layout = simulator_.Layout();
    // Each failure sets error and returns nullptr, so callers only return false.
    if (layout == nullptr) {
      Fail(error, std::string(command) + " needs a virtual layout (--layout)");
      return nullptr;
    }
    std::uint32_t value = 0;
    if (!ParseAddress(address, value)) {
      Fail(error, std::string(command) + ": \"" + std::string(address) + "\" is not an address");
      return nullptr;
    }
    SimulatedProduct* product = layout->World().FindProduct(value);
    if (product == nullptr) {
      Fail(error, std::string(command) + ": no product has the address " + std::string(address));
    }
    return product;
  }

  bool LayoutSet(std::string_view line, std::string& error) {
    const std::string_view address = NextWord(line);
    const std::string_view field = NextWord(line);
    const std::string_view text = Trim(line);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number is checked before the product is looked up, and a leading '+' is refused here,
    // unlike in ParseNumber.
    if (field.empty() || text.empty() || ec != std::errc() || end != text.data() + text.size()) {
      return Fail(error, "layout-set needs an address, a field and a whole number");
    }
    SimulatedProduct* product = LayoutProduct("layout-set", address, error);
    if (product == nullptr) return false;
    // A false result covers both an unknown field and a value outside its range, per the message
    // below.
    if (!product->SetStatus(field, value)) {
      return Fail(error, "layout-set: " + std::string(field) + " " + std::string(text) +
                             " is not a field of that product, or out of its range");
    }
    return true;
  }

  // A power cycle, or one with the reset button held, which opens the
  // product's password-reset window.
  bool LayoutRestart(std::string_view command, std::string_view line, std::string& error) {
    // The address is the rest of the line, so a trailing word makes it unparsable.
    const std::string_view address = Trim(line);
    if (address.empty()) return Fail(error, std::string(command) + " needs an address");
    SimulatedProduct* product = LayoutProduct(command, address, error);
    if (product == nullptr) return false;
    if (command == "layout-power-cycle") {
      product->PowerCycle();
    } else if (!product->PressReset()) {
      return Fail(error, std::string(command) + ": that product has no reset button");
    }
    return true;
  }

  // As the selection page picks a locomotive: it is loaded into a slot and
  // the take-control sequence starts.
  bool TakeLocomotive(std::string_view line, std::string& error) {
    const std::string_view address = NextWord(line);
    const std::string_view password = Trim(line);
    ProductRecord record;
    record.Kind = PRODUCT_LOCOMOTIVE;
    // The password must leave at least one byte of the record's array free; an empty one is
    // accepted.
    if (!ParseAddress(address, record.Address) || password.size() >= record.Password.size()) {
      return Fail(error, "take-locomotive needs an address and at most a password of 12");
    }
    std::copy(password.begin(), password.end(), record.Password.begin());
    ProductControl& control = simulator_.controller().Control;
    LocomotiveSlot* slot = control.LocomotiveSlotAdd(record);
    if (slot == nullptr) return Fail(error, "take-locomotive: every locomotive slot is in use");
    control.PickLocomotive(*slot);
    return true;
  }

  bool ExpectMessage(std::string_view text, std::string& error) {
    const Controller& controller = simulator_.controller();
    // Only the information page counts as showing a message; on any other page shown is empty, so
    // an expect-message with no text passes.
    const std::string_view shown = controller.Pages.CurrentPage == kPageInformation
                                       ? controller.AllPages.Information.Message()
                                       : std::string_view();
    if (shown == text) return true;
    return Fail(error, "the screen shows no message \"" + std::string(text) + "\"" +
                           (shown.empty() ? "" : " but \"" + std::string(shown) + "\""));
  }

  Simulator& simulator_;
  WindowCanvas& canvas_;
  bool closed_ = false;
};

}  // namespace

void HeadlessHost::ShowMessageBox(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  // Flushing puts the message out at once.
  std::fflush(stderr);
}

int RunScript(std::istream& script, Simulator& simulator, WindowCanvas& canvas,
              std::ostream& errors) {
  ScriptRunner runner(simulator, canvas);
  std::string line;
  std::string error;
  // Lines count from 1 and every line counts, blank or comment, so the number matches the script
  // file; the first failure ends the run with the rest unread.
  for (int number = 1; std::getline(script, line); ++number) {
    if (!runner.Run(line, error)) {
      errors << "script line " << number << ": " << error << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace zk
