#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zk::rsc {

// A source error names the file and line so the author finds it at once.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One statement of a text source: positional words and key=value pairs. The
// comment after it (where layout sources say a record's role) is for people.
struct Statement {
  std::string where;  // "file:line"
  std::vector<std::string> words;
  std::map<std::string, std::string> keys;

  const std::string& Word(std::size_t i) const;
  int Int(std::size_t i) const;
  bool Has(const std::string& key) const { return keys.contains(key); }
  std::string Key(const std::string& key, const std::string& fallback = {}) const;
  int KeyInt(const std::string& key, int fallback) const;
  [[noreturn]] void Fail(const std::string& message) const;
};

// Reads the source `file`, a path under the source folder `root`; statements
// name it by that path ("help/10-PageMain.txt:4"), so that files of the same
// name in different folders stay apart. "# " (or '#' opening a line) starts a
// comment outside quotes, so colours such as #1d3a5f stay values; "..."
// groups words, and a line ending in '\' continues on the next.
std::vector<Statement> ReadSource(const std::filesystem::path& root,
                                  const std::filesystem::path& file);

// The *.txt sources of `folder` under `root`, as paths under `root`, sorted
// by file name: the order in which folders that make one file are joined.
std::vector<std::filesystem::path> SourceFolder(const std::filesystem::path& root,
                                                const std::filesystem::path& folder);

int ParseInt(const std::string& text, const std::string& where);
// "WxH" into its two numbers.
void ParseSize(const Statement& s, const std::string& text, int& w, int& h);

}  // namespace zk::rsc
