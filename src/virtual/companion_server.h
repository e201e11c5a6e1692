#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/datagram_socket.h"

namespace zk {

// One file of an update: a whole controller file, header included.
struct UpdateFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The update account the companion checks.
struct UpdateAccount {
  std::string userName;
  std::string password;
};

// The files of an update folder, by file name. A file that is not already a
// controller file becomes one named after it (its name without extension).
// Empty with `error` set when the folder cannot be read.
std::vector<UpdateFile> ReadUpdateFolder(const std::filesystem::path& folder, std::string& error);

// The account lines of a settings file: "UpdateUser = ..." and
// "UpdatePassword = ..."; missing lines stay empty.
UpdateAccount ParseUpdateAccount(const std::string& text);

// The PC program the controller updates itself from: it answers the update
// requests that arrive on its socket, replying to the sender's address on
// `replyPort`. Without an account it accepts any user name and password.
class CompanionServer {
 public:
  static constexpr std::uint16_t kDefaultReplyPort = 6769;

  CompanionServer(DatagramSocket& socket, std::vector<UpdateFile> files,
                  std::optional<UpdateAccount> account,
                  std::uint16_t replyPort = kDefaultReplyPort);

  // Answers every request that arrives within `waitMs`, and what follows it
  // at once.
  void Receive(int waitMs);
  // One request, as its datagram; what was answered.
  void Handle(const DatagramPeer& from, std::span<const std::uint8_t> datagram);

  // One line per request; the account is never in it.
  std::function<void(const std::string&)> log;
  std::uint32_t Requests() const { return requests_; }

 private:
  // The answer to one request payload (checksum removed): [ack][data].
  std::vector<std::uint8_t> Answer(std::span<const std::uint8_t> request, std::string& line);
  void Reply(const DatagramPeer& to, const std::vector<std::uint8_t>& payload);
  void Log(const std::string& line);

  DatagramSocket& socket_;
  std::vector<UpdateFile> files_;
  std::optional<UpdateAccount> account_;
  std::uint16_t replyPort_;
  // 0 bad user name, 1 bad password, 2 ready; none before a GET_FILES.
  std::optional<std::uint8_t> status_;
  std::uint32_t requests_ = 0;
};

}  // namespace zk
