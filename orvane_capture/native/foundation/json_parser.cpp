/*
 * Reads JSON text into JsonValue by recursive descent, in one pass without a separate token stage.
 * ParseValue picks a reader by the first character, and the readers share the position at_ and the
 * flag failed_, which is never cleared once set and makes the callers above stop. ParseTop throws
 * everything away on failure, while ParseItemsTop keeps the items read before it.
 */
#include <locale.h>
#include <stdlib.h>

#include <utility>

#include "json_value.h"

namespace orvane {
namespace {

// Numbers are read with a point whatever the process's locale (Qt sets it from the environment).
locale_t ClassicLocale() {
  // Made once and kept for the life of the process. Under a locale with a decimal comma, plain
  // strtod would read 1.5 as 1 and stop at the point.
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Three bytes are enough because ParseString passes at most four hex digits, so code stays within
// 0xFFFF. For example 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The lenient reader of the plugin's own files; see ParseJson in the header.
class Parser {
 public:
  // `text` is a std::string, so the number conversion always meets a terminating zero byte.
  explicit Parser(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}

  JsonValue ParseTop() {
    JsonValue value = ParseValue(0);
    // Text after the first complete value is not looked at.
    return failed_ ? JsonValue() : std::move(value);
  }

  // The top array's items up to the first one that cannot be read.
  JsonValue ParseItemsTop() {
    SkipSpace();
    if (AtEnd() || *at_ != '[') return JsonValue();
    ++at_;
    JsonValue array = JsonValue::Array();
    while (true) {
      SkipSpace();
      if (AtEnd() || *at_ == ']') break;
      // Depth 1 counts the outer array, just as ParseArray would, so both entry points allow the
      // same nesting.
      JsonValue item = ParseValue(1);
      // The item that failed is dropped whole: [1,2,{"a" gives 1 and 2.
      if (failed_) break;
      array.Push(std::move(item));
      SkipSpace();
      if (AtEnd() || *at_ != ',') break;
      ++at_;
    }
    return array;
  }

 private:
  bool AtEnd() const { return at_ >= end_; }

  void SkipSpace() {
    while (!AtEnd() && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  bool Expect(char wanted) {
    SkipSpace();
    if (!AtEnd() && *at_ == wanted) {
      ++at_;
      return true;
    }
    failed_ = true;
    return false;
  }

  JsonValue Fail() {
    failed_ = true;
    return JsonValue();
  }

  JsonValue ParseValue(int depth) {
    SkipSpace();
    if (AtEnd() || failed_) return Fail();
    switch (*at_) {
      case '"': return JsonValue(ParseString());
      // The limit bounds the recursion, so deeply nested text fails instead of exhausting the
      // stack.
      case '[': return depth < kMaxJsonDepth ? ParseArray(depth) : Fail();
      case '{': return depth < kMaxJsonDepth ? ParseObject(depth) : Fail();
      case 't': return ParseLiteral(4, JsonValue(true));
      case 'f': return ParseLiteral(5, JsonValue(false));
      case 'n': return ParseLiteral(4, JsonValue());
      default: return ParseNumber();
    }
  }

  // Only the first letter and the length are looked at.
  JsonValue ParseLiteral(long length, JsonValue value) {
    if (end_ - at_ < length) return Fail();
    at_ += length;
    return value;
  }

  JsonValue ParseNumber() {
    char* stop = nullptr;
    // strtod_l also takes forms that JSON lacks, such as +1 or 0x10, which gives 16.
    const double number = strtod_l(at_, &stop, ClassicLocale());
    // Nothing was consumed, so this is no number; stray characters that ParseValue sends here by
    // default end as a failure.
    if (stop == at_) return Fail();
    at_ = stop;
    return JsonValue(number);
  }

  JsonValue ParseArray(int depth) {
    ++at_;
    JsonValue array = JsonValue::Array();
    SkipSpace();
    if (!AtEnd() && *at_ == ']') {
      ++at_;
      return array;
    }
    while (true) {
      JsonValue item = ParseValue(depth + 1);
      if (failed_) break;
      array.Push(std::move(item));
      SkipSpace();
      if (AtEnd() || *at_ != ',') break;
      ++at_;
      if (AtEnd()) break;
    }
    // Reached after a failure as well, which does no harm to the outcome since Expect cannot clear
    // failed_. A missing comma is caught here: in [1 2] the 2 stands where the bracket is wanted.
    Expect(']');
    return array;
  }

  JsonValue ParseObject(int depth) {
    ++at_;
    JsonValue object = JsonValue::Object();
    SkipSpace();
    if (!AtEnd() && *at_ == '}') {
      ++at_;
      return object;
    }
    while (true) {
      SkipSpace();
      // A key must be quoted. This also refuses a comma before the closing brace, as in {"a":1,}.
      if (AtEnd() || *at_ != '"') {
        failed_ = true;
        break;
      }
      std::string key = ParseString();
      if (failed_ || !Expect(':')) break;
      JsonValue value = ParseValue(depth + 1);
      if (failed_) break;
      object.Set(std::move(key), std::move(value));
      SkipSpace();
      if (AtEnd() || *at_ != ',') break;
      ++at_;
      if (AtEnd()) break;
    }
    Expect('}');
    return object;
  }

  // At the opening double quote. A text that ends inside the string gives what was read so far.
  std::string ParseString() {
    ++at_;
    std::string text;
    while (!AtEnd()) {
      const char c = *at_++;
      if (c == '"') break;
      // A backslash that is the very last character has nothing to escape and is kept as text.
      if (c != '\\' || AtEnd()) {
        text += c;
        continue;
      }
      const char escaped = *at_++;
      switch (escaped) {
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': {
          // Checked first because the digits are read and skipped as a block of four.
          if (end_ - at_ < 4) {
            failed_ = true;
            return text;
          }
          unsigned code = 0;
          // The high digit comes first: 20AC builds up to 8364, which AppendUtf8 then encodes.
          for (int i = 0; i < 4 && HexDigit(at_[i]) >= 0; ++i) code = code * 16 + unsigned(HexDigit(at_[i]));
          at_ += 4;
          AppendUtf8(text, code);
          break;
        }
        // Covers the escaped quote, backslash and slash; an unknown escape just loses its
        // backslash.
        default: text += escaped;
      }
    }
    return text;
  }

  // Both pointers lead into the caller's string, which must outlive the parser and stay unchanged
  // while it runs.
  const char* at_;
  const char* end_;
  bool failed_ = false;
};

}  // namespace

JsonValue ParseJson(const std::string& text) { return Parser(text).ParseTop(); }

JsonValue ParseJsonArrayItems(const std::string& text) { return Parser(text).ParseItemsTop(); }

}  // namespace orvane
