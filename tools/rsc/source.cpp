/*
 * Turns text source files into Statements and gives the source readers checked accessors over
 * them. ReadSource joins continued lines, splits each logical line with Tokens, and sorts tokens
 * into positional words and key=value pairs, tagging each statement with its file and first line.
 * Accessors and ParseInt report failures as a SourceError carrying that tag. SourceFolder lists a
 * folder's .txt sources in name order.
 */
#include "source.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace zk::rsc {

const std::string& Statement::Word(std::size_t i) const {
  // Positions are zero-based but the message counts from one: Word(2) on a two-word statement
  // fails with "missing value 3".
  if (i >= words.size()) Fail("missing value " + std::to_string(i + 1));
  return words[i];
}

int Statement::Int(std::size_t i) const {
  return ParseInt(Word(i), where);
}

std::string Statement::Key(const std::string& key, const std::string& fallback) const {
  const auto it = keys.find(key);
  return it == keys.end() ? fallback : it->second;
}

int Statement::KeyInt(const std::string& key, int fallback) const {
  const auto it = keys.find(key);
  return it == keys.end() ? fallback : ParseInt(it->second, where);
}

void Statement::Fail(const std::string& message) const {
  throw SourceError(where + ": " + message);
}

// Hexadecimal needs a 0x or 0X prefix with a digit after it: "0x1F" gives 31, while "0x" alone is
// read as decimal and fails at the x. Empty text, trailing characters as in "12ab" and values
// outside int also throw.
int ParseInt(const std::string& text, const std::string& where) {
  int value = 0;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (error != std::errc() || end != last || first == last) {
    throw SourceError(where + ": not a number: '" + text + "'");
  }
  return value;
}

// Splits at the first 'x': "320x240" gives 320 and 240.
void ParseSize(const Statement& s, const std::string& text, int& w, int& h) {
  const auto x = text.find('x');
  if (x == std::string::npos) s.Fail("size must be WxH: '" + text + "'");
  w = ParseInt(text.substr(0, x), s.where);
  h = ParseInt(text.substr(x + 1), s.where);
}

namespace {

// Splits one logical line into tokens, dropping its comment.
// A token that starts with a quote is always a plain word, even when it holds '='.
struct Token {
  std::string text;
  bool literal = false;
};

// A quote opens a run whose characters, spaces included, join the current token; the token is
// literal only when the quote starts it, so a="b c" is still a key. '#' ends the line only outside
// a token and when a space follows, when it is the last character, or before any token, so a later
// #1d3a5f stays a word.
std::vector<Token> Tokens(const std::string& line, const std::string& where) {
  std::vector<Token> tokens;
  std::string current;
  bool quoted = false;
  bool inToken = false;
  bool literal = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      if (!inToken) literal = true;
      quoted = true;
      // An empty pair of quotes still yields a token: an empty literal.
      inToken = true;
    } else if (c == '#' && !inToken &&
               (i + 1 >= line.size() || line[i + 1] == ' ' || tokens.empty())) {
      break;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inToken) tokens.push_back({current, literal});
      current.clear();
      inToken = false;
      literal = false;
    } else {
      current += c;
      inToken = true;
    }
  }
  if (quoted) throw SourceError(where + ": unterminated quote");
  if (inToken) tokens.push_back({current, literal});
  return tokens;
}

}  // namespace

std::vector<Statement> ReadSource(const std::filesystem::path& root,
                                  const std::filesystem::path& file) {
  const std::string name = file.generic_string();
  std::ifstream in(root / file);
  if (!in) throw SourceError(name + ": cannot be read");
  std::vector<Statement> out;
  std::string line;
  std::string pending;
  int number = 0;
  int first = 0;
  // A line ending in a backslash is kept without it, plus a space, and joined with the next; first
  // keeps the opening line for the location.
  while (std::getline(in, line)) {
    ++number;
    if (pending.empty()) first = number;
    if (!line.empty() && line.back() == '\\') {
      pending += line.substr(0, line.size() - 1) + " ";
      continue;
    }
    pending += line;
    Statement s;
    s.where = name + ":" + std::to_string(first);
    for (Token& token : Tokens(pending, s.where)) {
      const auto eq = token.text.find('=');
      // Only a non-literal token with '=' after its first character becomes a key; "=x" and quoted
      // tokens stay words, and a repeated key keeps its last value.
      if (!token.literal && eq != std::string::npos && eq > 0) {
        s.keys[token.text.substr(0, eq)] = token.text.substr(eq + 1);
      } else {
        s.words.push_back(std::move(token.text));
      }
    }
    pending.clear();
    // Statements without any word are dropped: blank lines, comment lines and lines holding only
    // key=value pairs.
    if (!s.words.empty()) out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::filesystem::path> SourceFolder(const std::filesystem::path& root,
                                                const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  // With the error_code form, a folder that cannot be opened yields no entries and sets error,
  // reported after the loop.
  for (const auto& entry : std::filesystem::directory_iterator(root / folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt")
      files.push_back(folder / entry.path().filename());
  }
  if (error) throw SourceError(folder.generic_string() + "/: cannot be read");
  // All paths share the folder prefix, so this orders them by file name.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace zk::rsc
