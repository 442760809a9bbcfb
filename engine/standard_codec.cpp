/*
 * Turns values, method calls and reply envelopes into bytes and back. Writer appends a tag byte
 * and then the payload for each value, calling itself for the contents of lists and maps; Reader
 * walks the same layout with a single position that moves forward only. Each read checks what is
 * left and yields nullopt on malformed input, which passes up through the nested calls to the
 * public decoders. Those also refuse bytes left over after the last value.
 */
#include "standard_codec.h"

#include <cstring>
#include <type_traits>

namespace orvane::engine {
namespace {

// These numbers are the wire format: int32 is 3 and map is 13. Inserting or reordering a kind
// shifts those after it and breaks exchange with a peer that uses the old numbering.
enum class Kind : uint8_t {
  null = 0,
  boolTrue,
  boolFalse,
  int32,
  int64,
  float64,
  string,
  bytes,
  int32List,
  int64List,
  float32List,
  float64List,
  list,
  map,
};

enum class Envelope : uint8_t { success = 0, error = 1 };

class Writer {
 public:
  explicit Writer(BinaryMessage& out) : out_(out) {}

  void Byte(uint8_t byte) { out_.push_back(byte); }

  // Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
  // 0xAC 0x02. The loop tests at its end so that zero still writes one byte.
  void Size(uint64_t size) {
    do {
      uint8_t byte = size & 0x7f;
      size >>= 7;
      if (size != 0) byte |= 0x80;
      out_.push_back(byte);
    } while (size != 0);
  }

  template <typename T>
  void Number(T value) {
    static_assert(std::is_arithmetic_v<T>);
    const auto at = out_.size();
    out_.resize(at + sizeof(T));
    std::memcpy(out_.data() + at, &value, sizeof(T));  // x86-64 and aarch64 are little-endian
  }

  template <typename T>
  void Array(const std::vector<T>& items) {
    Size(items.size());
    const auto at = out_.size();
    out_.resize(at + items.size() * sizeof(T));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!items.empty()) std::memcpy(out_.data() + at, items.data(), items.size() * sizeof(T));
  }

  void Value(const EncodableValue& value) {
    // The visit picks the Item overload by the stored type, so a new alternative in the variant
    // needs its own overload here and a case in Reader::Value.
    std::visit([this](const auto& item) { Item(item); }, static_cast<const EncodableValueVariant&>(value));
  }

 private:
  void Item(std::monostate) { Tag(Kind::null); }
  // A bool has no payload; the tag itself tells true from false.
  void Item(bool flag) { Tag(flag ? Kind::boolTrue : Kind::boolFalse); }
  void Item(int32_t number) { Tag(Kind::int32), Number(number); }
  void Item(int64_t number) { Tag(Kind::int64), Number(number); }
  void Item(double number) { Tag(Kind::float64), Number(number); }
  void Item(const std::string& text) {
    Tag(Kind::string);
    Size(text.size());
    out_.insert(out_.end(), text.begin(), text.end());
  }
  void Item(const std::vector<uint8_t>& items) { Tag(Kind::bytes), Array(items); }
  void Item(const std::vector<int32_t>& items) { Tag(Kind::int32List), Array(items); }
  void Item(const std::vector<int64_t>& items) { Tag(Kind::int64List), Array(items); }
  void Item(const std::vector<float>& items) { Tag(Kind::float32List), Array(items); }
  void Item(const std::vector<double>& items) { Tag(Kind::float64List), Array(items); }
  void Item(const EncodableList& items) {
    Tag(Kind::list);
    Size(items.size());
    for (const auto& item : items) Value(item);
  }
  void Item(const EncodableMap& entries) {
    Tag(Kind::map);
    Size(entries.size());
    for (const auto& entry : entries) {
      Value(entry.key);
      Value(entry.value);
    }
  }

  void Tag(Kind kind) { out_.push_back(static_cast<uint8_t>(kind)); }

  BinaryMessage& out_;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  bool AtEnd() const { return at_ == in_.size(); }

  std::optional<uint8_t> Byte() {
    if (at_ >= in_.size()) return std::nullopt;
    return in_[at_++];
  }

  // Reverses Writer::Size: 0xAC 0x02 gives 44 + (2 << 7) = 300. Shifts run from 0 to 63, so a size
  // that still continues after its tenth byte is refused.
  std::optional<uint64_t> Size() {
    uint64_t size = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      auto byte = Byte();
      if (!byte) return std::nullopt;
      size |= static_cast<uint64_t>(*byte & 0x7f) << shift;
      if ((*byte & 0x80) == 0) return size;
    }
    return std::nullopt;
  }

  template <typename T>
  std::optional<T> Number() {
    if (Remaining() < sizeof(T)) return std::nullopt;
    T value;
    // Copied rather than read through a cast pointer, because at_ may fall on an address not
    // aligned for T.
    std::memcpy(&value, in_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }

  template <typename T>
  std::optional<std::vector<T>> Array() {
    auto count = Size();
    // Dividing what is left avoids the overflow that count * sizeof(T) could have, and the test
    // comes before the allocation. With 10 bytes left, at most 2 int32 items pass.
    if (!count || *count > Remaining() / sizeof(T)) return std::nullopt;
    std::vector<T> items(*count);
    if (*count != 0) std::memcpy(items.data(), in_.data() + at_, *count * sizeof(T));
    at_ += *count * sizeof(T);
    return items;
  }

  std::optional<EncodableValue> Value(int depth = 0) {
    // The outermost value has depth 0 and each list or map adds one; the limit keeps hostile or
    // corrupt nesting from exhausting the stack.
    if (depth > StandardMessageCodec::kMaxNesting) return std::nullopt;
    auto tag = Byte();
    if (!tag) return std::nullopt;
    switch (static_cast<Kind>(*tag)) {
      case Kind::null: return EncodableValue();
      case Kind::boolTrue: return EncodableValue(true);
      case Kind::boolFalse: return EncodableValue(false);
      case Kind::int32: return Wrap(Number<int32_t>());
      case Kind::int64: return Wrap(Number<int64_t>());
      case Kind::float64: return Wrap(Number<double>());
      case Kind::string: return Wrap(Text());
      case Kind::bytes: return Wrap(Array<uint8_t>());
      case Kind::int32List: return Wrap(Array<int32_t>());
      case Kind::int64List: return Wrap(Array<int64_t>());
      case Kind::float32List: return Wrap(Array<float>());
      case Kind::float64List: return Wrap(Array<double>());
      case Kind::list: return List(depth);
      case Kind::map: return Map(depth);
    }
    // Reached by a tag byte that matches no kind, such as 14.
    return std::nullopt;
  }

  std::optional<std::string> Text() {
    auto size = Size();
    if (!size || *size > Remaining()) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(in_.data() + at_), *size);
    at_ += *size;
    return text;
  }

 private:
  size_t Remaining() const { return in_.size() - at_; }

  // Lets a failed read stay a failure instead of becoming a null value.
  template <typename T>
  static std::optional<EncodableValue> Wrap(std::optional<T> item) {
    if (!item) return std::nullopt;
    return EncodableValue(std::move(*item));
  }

  // Each element takes at least one byte, so a count beyond what is left is malformed.
  std::optional<EncodableValue> List(int depth) {
    auto count = Size();
    if (!count || *count > Remaining()) return std::nullopt;
    EncodableList items;
    items.reserve(*count);
    for (uint64_t i = 0; i < *count; ++i) {
      auto item = Value(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return EncodableValue(std::move(items));
  }

  std::optional<EncodableValue> Map(int depth) {
    auto count = Size();
    // An entry takes at least two bytes, one for its key and one for its value, so 5 bytes left
    // allow at most 2 entries.
    if (!count || *count > Remaining() / 2) return std::nullopt;
    EncodableMap entries;
    for (uint64_t i = 0; i < *count; ++i) {
      auto key = Value(depth + 1);
      if (!key) return std::nullopt;
      auto value = Value(depth + 1);
      if (!value) return std::nullopt;
      entries.Set(std::move(*key), std::move(*value));
    }
    return EncodableValue(std::move(entries));
  }

  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

}  // namespace

BinaryMessage StandardMessageCodec::Encode(const EncodableValue& value) {
  BinaryMessage out;
  Writer(out).Value(value);
  return out;
}

std::optional<EncodableValue> StandardMessageCodec::Decode(std::span<const uint8_t> message) {
  Reader reader(message);
  auto value = reader.Value();
  if (!value || !reader.AtEnd()) return std::nullopt;
  return value;
}

BinaryMessage StandardMethodCodec::EncodeMethodCall(const MethodCall& call) {
  BinaryMessage out;
  Writer writer(out);
  // The name goes out as an ordinary tagged string, directly followed by the arguments, with no
  // count or envelope byte before them.
  writer.Value(EncodableValue(call.method_name()));
  writer.Value(call.arguments());
  return out;
}

std::optional<MethodCall> StandardMethodCodec::DecodeMethodCall(std::span<const uint8_t> message) {
  Reader reader(message);
  auto name = reader.Value();
  // Any value may come first in the bytes, so its type is checked before it is taken as the name.
  if (!name || name->GetIf<std::string>() == nullptr) return std::nullopt;
  auto arguments = reader.Value();
  if (!arguments || !reader.AtEnd()) return std::nullopt;
  return MethodCall(*name->GetIf<std::string>(), std::move(*arguments));
}

// The envelope byte precedes the value: an int32 of 5 gives the bytes 0, 3, 5, 0, 0, 0.
BinaryMessage StandardMethodCodec::EncodeSuccessEnvelope(const EncodableValue& result) {
  BinaryMessage out;
  Writer writer(out);
  writer.Byte(static_cast<uint8_t>(Envelope::success));
  writer.Value(result);
  return out;
}

BinaryMessage StandardMethodCodec::EncodeErrorEnvelope(const MethodError& error) {
  BinaryMessage out;
  Writer writer(out);
  writer.Byte(static_cast<uint8_t>(Envelope::error));
  writer.Value(EncodableValue(error.code));
  writer.Value(EncodableValue(error.message));
  writer.Value(error.details);
  return out;
}

std::optional<MethodResponse> StandardMethodCodec::DecodeEnvelope(std::span<const uint8_t> message) {
  // Even a null result takes two bytes in its envelope, so an empty message cannot be confused
  // with a success.
  if (message.empty()) return MethodResponse::NotImplemented();
  Reader reader(message);
  auto envelope = reader.Byte();
  if (envelope == static_cast<uint8_t>(Envelope::success)) {
    auto value = reader.Value();
    if (!value || !reader.AtEnd()) return std::nullopt;
    return MethodResponse::Success(std::move(*value));
  }
  if (envelope == static_cast<uint8_t>(Envelope::error)) {
    // The three reads must stay in the order they were written. They are checked together
    // afterwards, since a read past the end only yields nullopt.
    auto code = reader.Value();
    auto text = reader.Value();
    auto details = reader.Value();
    if (!code || !text || !details || !reader.AtEnd()) return std::nullopt;
    const auto* code_text = code->GetIf<std::string>();
    const auto* message_text = text->GetIf<std::string>();
    // The code must be a string, but a null message is accepted and becomes an empty one; details
    // may be of any kind.
    if (code_text == nullptr || (message_text == nullptr && !text->IsNull())) return std::nullopt;
    return MethodResponse::Failure(
        {*code_text, message_text != nullptr ? *message_text : std::string(), std::move(*details)});
  }
  return std::nullopt;
}

}  // namespace orvane::engine
