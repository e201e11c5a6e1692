/*
 * Serves controller updates from a folder. ReadUpdateFolder loads the regular files in path order,
 * adds a controller header to any file that lacks one, and fails when a file does not load as its
 * resource kind. ParseUpdateAccount reads the key = value account lines. CompanionServer answers
 * update requests: Receive drains the socket, Handle checks origin, magic and checksum, Answer
 * chooses the reply by command byte, and Reply frames it and sends it to the sender's address on
 * `replyPort_`. GET_FILES sets `status_`, which GET_STATUS then reports, so GET_STATUS answers NAK
 * until a GET_FILES has arrived.
 */
#include "virtual/companion_server.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/bytes.h"
#include "radio/companion_link.h"
#include "radio/rf_commands.h"
#include "storage/file_system.h"
#include "ui/resource_check.h"

namespace zk {

namespace {

constexpr std::uint8_t kAck = 1;
constexpr std::uint8_t kNak = 0;
constexpr std::uint8_t kStatusReady = 2;
constexpr std::uint8_t kHeaderStart = 0x02;
// The longest READ_FILE answer that fits a datagram: [ack][data][checksum].
constexpr std::size_t kLongestRead = CompanionLink::kMaxPayload - 2;

// The sum is modulo 256, so 200 + 100 gives 44.
std::uint8_t Sum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

// Trims spaces, tabs and CR, so lines with CRLF endings compare equal. A line that is all blanks
// gives an empty string.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The NUL-terminated texts of a request, one after another.
std::vector<std::string> Texts(std::span<const std::uint8_t> data) {
  std::vector<std::string> texts;
  std::string text;
  for (const std::uint8_t b : data) {
    if (b == 0) {
      texts.push_back(text);
      text.clear();
    } else {
      text.push_back(static_cast<char>(b));
    }
  }
  return texts;
}

// The name field of a controller file's header.
std::string HeaderName(const std::vector<std::uint8_t>& bytes) {
  // Reading starts after the header-start byte at index 0 and stops at a NUL, at the end of the
  // bytes, or after `limit` characters.
  std::string name;
  const auto limit = static_cast<std::size_t>(FileSystem::kFieldLimits[0]);
  for (std::size_t i = 1; i < bytes.size() && bytes[i] != 0 && i <= limit; ++i) {
    name.push_back(static_cast<char>(bytes[i]));
  }
  return name;
}

}  // namespace

std::vector<UpdateFile> ReadUpdateFolder(const std::filesystem::path& folder, std::string& error) {
  std::vector<std::filesystem::path> paths;
  std::error_code failed;
  // With the error_code overload, a failed open yields an end iterator, so the loop does nothing
  // and `failed` is checked afterwards.
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  if (failed) {
    error = "cannot read the folder " + folder.string();
    return {};
  }
  // Sorting fixes the order, and a file's index is the id that requests use.
  std::sort(paths.begin(), paths.end());
  std::vector<UpdateFile> files;
  for (const std::filesystem::path& path : paths) {
    std::ifstream in(path, std::ios::binary);
    // The name is the file name without extension, so "pages.txt" becomes "pages".
    UpdateFile file{path.stem().string(),
                    std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
    if (file.bytes.empty() || file.bytes[0] != kHeaderStart) {
      std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
      // A negative length means the name does not fit the header, and the whole folder is
      // rejected.
      const int length = FileSystem::FsBuildHeader(header, file.name.c_str(), "Update", "1");
      if (length < 0) {
        error = "a file name too long for the controller: " + path.filename().string();
        return {};
      }
      std::vector<std::uint8_t> whole(header.begin(), header.begin() + length);
      for (const std::uint8_t b : file.bytes) whole.push_back(b);
      file.bytes = std::move(whole);
    }
    // Installed, a page layout or help file that does not load leaves the
    // controller's pages without buttons.
    const ResourceKind kind = ResourceKindOf(HeaderName(file.bytes));
    // The check reads the file through this callback, which copies `out.size()` bytes starting at
    // offset `at`.
    if (!ResourceLoads(kind, file.bytes.size(), [&](std::uint64_t at, std::span<std::uint8_t> out) {
          std::copy_n(file.bytes.begin() + static_cast<std::ptrdiff_t>(at), out.size(),
                      out.begin());
        })) {
      error = path.filename().string() + " does not load as a " +
              (kind == ResourceKind::kHelp ? "help file" : "page layout") + " of the controller";
      return {};
    }
    files.push_back(std::move(file));
  }
  return files;
}

UpdateAccount ParseUpdateAccount(const std::string& text) {
  UpdateAccount account;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    if (key == "UpdateUser") account.userName = value;
    if (key == "UpdatePassword") account.password = value;
  }
  return account;
}

CompanionServer::CompanionServer(DatagramSocket& socket, std::vector<UpdateFile> files,
                                 std::optional<UpdateAccount> account, std::uint16_t replyPort)
    : socket_(socket),
      files_(std::move(files)),
      account_(std::move(account)),
      replyPort_(replyPort) {}

void CompanionServer::Receive(int waitMs) {
  std::array<std::uint8_t, CompanionLink::kMaxDatagram + 1> buffer{};
  // Only the first receive waits. Datagrams longer than kMaxDatagram are skipped without a reply
  // or a count; the extra buffer byte is what reveals them.
  for (int wait = waitMs;; wait = 0) {
    DatagramPeer from;
    const std::optional<std::size_t> length = socket_.Receive(buffer, from, wait);
    if (!length) return;
    if (*length > CompanionLink::kMaxDatagram) continue;
    Handle(from, std::span(buffer).first(*length));
  }
}

void CompanionServer::Handle(const DatagramPeer& from, std::span<const std::uint8_t> datagram) {
  // Datagrams from other machines or with the wrong magic get no reply and are not counted.
  if (!from.OnThisMachine() || datagram.size() < CompanionLink::kMagicBytes ||
      GetU32(datagram, 0) != CompanionLink::kTransmitMagic) {
    return;
  }
  ++requests_;
  const auto payload = datagram.subspan(CompanionLink::kMagicBytes);
  // A payload needs at least a command byte and a checksum byte. The last byte must equal the sum
  // of all the bytes before it.
  if (payload.size() < 2 || Sum(payload.first(payload.size() - 1)) != payload.back()) {
    Log("bad checksum: asked again");
    return Reply(from, {kNak, kNakBadChecksum});
  }
  std::string line;
  const std::vector<std::uint8_t> answer = Answer(payload.first(payload.size() - 1), line);
  Log(line);
  Reply(from, answer);
}

std::vector<std::uint8_t> CompanionServer::Answer(std::span<const std::uint8_t> request,
                                                  std::string& line) {
  // Handle's length check ensures that `request` holds at least the command byte.
  const std::uint8_t command = request[0];
  const auto data = request.subspan(1);
  // Reads a 2-byte file id at `at` in the data and gives the file at that index, or null when the
  // bytes are short or the id is out of range.
  const auto file = [&](std::size_t at) -> const UpdateFile* {
    if (data.size() < at + 2) return nullptr;
    const std::uint16_t id = GetU16(data, at);
    return id < files_.size() ? &files_[id] : nullptr;
  };
  switch (command) {
    case INTERNET_GET_FILES: {
      const std::vector<std::string> texts = Texts(data);
      const std::string none;
      const std::string& user = texts.size() > 0 ? texts[0] : none;
      const std::string& password = texts.size() > 1 ? texts[1] : none;
      status_ = kStatusReady;
      // With an account, an empty or wrong user name gives 0, and a right user name with a wrong
      // password gives 1. Without an account the result is always ready. The answer is an ACK even
      // when the account is refused; only GET_STATUS reports the refusal.
      if (account_ && (user.empty() || user != account_->userName)) {
        status_ = 0;
      } else if (account_ && password != account_->password) {
        status_ = 1;
      }
      line = "get files: serial " + (texts.size() > 2 ? texts[2] : none) + ", version " +
             (texts.size() > 3 ? texts[3] : none) +
             (*status_ == kStatusReady ? ", account accepted" : ", account refused");
      return {kAck};
    }
    case INTERNET_GET_STATUS: {
      if (!status_) {
        line = "get status: no files asked for";
        return {kNak};
      }
      if (*status_ != kStatusReady) {
        line = *status_ == 0 ? "get status: bad user name" : "get status: bad password";
        return {kAck, *status_};
      }
      std::uint32_t total = 0;
      for (const UpdateFile& f : files_) total += static_cast<std::uint32_t>(f.bytes.size());
      // The answer is [ack][ready][file count u16][total bytes u32], 8 bytes.
      std::vector<std::uint8_t> answer{kAck, kStatusReady, 0, 0, 0, 0, 0, 0};
      PutU16(std::span(answer).subspan(2), 0, static_cast<std::uint16_t>(files_.size()));
      PutU32(std::span(answer).subspan(4), 0, total);
      line = "get status: " + std::to_string(files_.size()) + " files, " + std::to_string(total) +
             " bytes";
      return answer;
    }
    case COMMAND_FILE_IO_GET_NUMBER_OF_FILES: {
      line = "number of files: " + std::to_string(files_.size());
      std::vector<std::uint8_t> answer{kAck, 0, 0};
      PutU16(std::span(answer).subspan(1), 0, static_cast<std::uint16_t>(files_.size()));
      return answer;
    }
    case COMMAND_FILE_IO_GET_FILE_SIZE: {
      const UpdateFile* f = file(0);
      if (f == nullptr) {
        line = "file size: no such file";
        return {kNak, kNakBadData};
      }
      line = "file size: " + f->name + ", " + std::to_string(f->bytes.size()) + " bytes";
      std::vector<std::uint8_t> answer{kAck, 0, 0, 0, 0};
      PutU32(std::span(answer).subspan(1), 0, static_cast<std::uint32_t>(f->bytes.size()));
      return answer;
    }
    case COMMAND_FILE_IO_READ_FILE: {
      const UpdateFile* f = file(0);
      // The request data is [id u16][offset u32][count u16], 8 bytes.
      if (f == nullptr || data.size() < 8) {
        line = "read file: no such file";
        return {kNak, kNakBadData};
      }
      const std::uint32_t offset = GetU32(data, 2);
      // For a 1000-byte file, offset 900 and count 200 give at most 100 bytes. An offset past the
      // end gives an ACK with no data.
      const std::size_t n = std::min<std::size_t>(GetU16(data, 6), kLongestRead);
      const std::size_t from = std::min<std::size_t>(offset, f->bytes.size());
      const std::size_t to = std::min(from + n, f->bytes.size());
      line = "read file: " + f->name + " at " + std::to_string(offset) + ", " +
             std::to_string(to - from) + " bytes";
      std::vector<std::uint8_t> answer{kAck};
      for (std::size_t i = from; i < to; ++i) answer.push_back(f->bytes[i]);
      return answer;
    }
    default:
      line = "command " + std::to_string(command) + ": not an update request";
      return {kNak, kNakBadData};
  }
}

void CompanionServer::Reply(const DatagramPeer& to, const std::vector<std::uint8_t>& payload) {
  // The datagram is [receive magic u32][payload][payload sum].
  std::vector<std::uint8_t> datagram(CompanionLink::kMagicBytes + payload.size() + 1);
  PutU32(datagram, 0, CompanionLink::kReceiveMagic);
  std::copy(payload.begin(), payload.end(), datagram.begin() + CompanionLink::kMagicBytes);
  datagram.back() = Sum(payload);
  // The reply keeps the sender's address but uses `replyPort_`, not the port the request came
  // from.
  socket_.Send({to.address, replyPort_}, datagram);
}

void CompanionServer::Log(const std::string& line) {
  if (log) log(line);
}

}  // namespace zk
