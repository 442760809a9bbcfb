/*
 * Checks the binary codecs by encoding values and decoding them again, and by giving the decoder
 * damaged or hand-built bytes. A parameterised suite sends one value per case through the round
 * trip, while separate tests cover integer widths, map order, the nesting limit and the refusal of
 * malformed input. Method calls and envelopes go through the same kind of round trip.
 */
#include <gtest/gtest.h>

#include <limits>

#include <engine/standard_codec.h>

namespace orvane::engine {
namespace {

struct RoundTrip {
  const char* name;
  EncodableValue value;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesToTheSameValueAndKind) {
  const EncodableValue& value = GetParam().value;
  auto decoded = StandardMessageCodec::Decode(StandardMessageCodec::Encode(value));
  ASSERT_TRUE(decoded.has_value());
  // Compares which kind is held, so an int64_t 5 that came back as an int32_t 5 fails here
  // whatever equality makes of the two.
  EXPECT_EQ(decoded->index(), value.index());
  EXPECT_EQ(*decoded, value);
}

// The keys are neither in alphabetical order nor of one kind, so a map that sorted its entries
// would fail the order test below.
EncodableMap NestedMap() {
  return EncodableMap{{"zeta", 1}, {"alpha", EncodableList{true, "deux", 3.0}}, {7, EncodableMap{{"x", EncodableValue()}}}};
}

// The names become part of the test names, so they must be unique and keep to letters, digits and
// underscores. The size of the 70000-character string takes three LEB128 bytes: 0xf0, 0xa2, 0x04.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CodecRoundTrip,
    ::testing::Values(
        RoundTrip{"null", EncodableValue()}, RoundTrip{"true", true}, RoundTrip{"false", false},
        RoundTrip{"int32", int32_t{-42}}, RoundTrip{"int32_min", std::numeric_limits<int32_t>::min()},
        RoundTrip{"int64", int64_t{1} << 40}, RoundTrip{"int64_small", int64_t{5}},
        RoundTrip{"double", 3.25}, RoundTrip{"whole_double", 1.0},
        RoundTrip{"infinity", std::numeric_limits<double>::infinity()},
        RoundTrip{"string", "Écran principal : Été"}, RoundTrip{"empty_string", ""},
        RoundTrip{"bytes", std::vector<uint8_t>{0, 255, 7}}, RoundTrip{"int32_list", std::vector<int32_t>{-1, 2}},
        RoundTrip{"int64_list", std::vector<int64_t>{int64_t{1} << 50}},
        RoundTrip{"float_list", std::vector<float>{0.5f, -2.0f}}, RoundTrip{"double_list", std::vector<double>{}},
        RoundTrip{"list", EncodableList{1, "a", EncodableList{}}}, RoundTrip{"map", NestedMap()},
        RoundTrip{"big_string", std::string(70000, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, KeepsIntegerWidthsAndWholeDoublesApart) {
  const EncodableList values{int32_t{1}, int64_t{1}, 1.0};
  auto decoded = StandardMessageCodec::Decode(StandardMessageCodec::Encode(values));
  ASSERT_TRUE(decoded);
  const auto& list = *decoded->GetIf<EncodableList>();
  // GetIf gives null for any other kind, so a non-null pointer shows that the width survived.
  EXPECT_NE(list[0].GetIf<int32_t>(), nullptr);
  EXPECT_NE(list[1].GetIf<int64_t>(), nullptr);
  EXPECT_NE(list[2].GetIf<double>(), nullptr);
}

TEST(Codec, MapsKeepTheirInsertionOrder) {
  auto decoded = StandardMessageCodec::Decode(StandardMessageCodec::Encode(NestedMap()));
  ASSERT_TRUE(decoded);
  std::vector<EncodableValue> keys;
  for (const auto& entry : *decoded->GetIf<EncodableMap>()) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<EncodableValue>{"zeta", "alpha", 7}));
}

TEST(Codec, IntegersTravelAsInt32WhenTheyFit) {
  // The values sit at the edges of int32_t: its maximum, one above that, and one below its
  // minimum.
  EXPECT_NE(EncodableValue::FromInteger(2147483647).GetIf<int32_t>(), nullptr);
  EXPECT_NE(EncodableValue::FromInteger(2147483648).GetIf<int64_t>(), nullptr);
  EXPECT_NE(EncodableValue::FromInteger(-2147483649).GetIf<int64_t>(), nullptr);
  EXPECT_EQ(EncodableValue(int32_t{9}).AsInteger(), 9);
  // A double is not an integer here, even when it is whole.
  EXPECT_EQ(EncodableValue(9.0).AsInteger(), std::nullopt);
}

// Lists inside lists, `depth` deep, around a null.
BinaryMessage NestedLists(int depth) {
  BinaryMessage message;
  // Each level adds a list's kind byte, 12, and a size of 1. A depth of 2 gives 12 1 12 1 0, the
  // final 0 being the null.
  for (int i = 0; i < depth; ++i) message.insert(message.end(), {12, 1});
  message.push_back(0);
  return message;
}

TEST(Codec, AcceptsNestingUpToItsLimit) {
  // Only the lists count towards the limit, not the null inside: 128 pass, and the next test
  // expects 129 to be refused.
  EXPECT_TRUE(StandardMessageCodec::Decode(NestedLists(StandardMessageCodec::kMaxNesting)).has_value());
}

TEST(Codec, RefusesMalformedMessages) {
  const BinaryMessage valid = StandardMessageCodec::Encode(EncodableList{"abc", int64_t{1}});
  std::vector<BinaryMessage> broken;
  // Takes each proper prefix of a valid message, starting with the empty one.
  for (size_t cut = 0; cut < valid.size(); ++cut) broken.emplace_back(valid.begin(), valid.begin() + cut);
  BinaryMessage trailing = valid;
  trailing.push_back(0);
  broken.push_back(trailing);
  broken.push_back({200});                              // unknown kind
  // Seven bits from each of four bytes and four from the last make a size of 4294967295, with no
  // element behind it.
  broken.push_back({12, 0xff, 0xff, 0xff, 0xff, 0x0f});  // a list longer than the message
  broken.push_back(NestedLists(StandardMessageCodec::kMaxNesting + 1));
  for (size_t i = 0; i < broken.size(); ++i) {
    // The case number counts the cuts first, then the four messages added after them, in order.
    EXPECT_FALSE(StandardMessageCodec::Decode(broken[i]).has_value()) << "case " << i;
  }
}

TEST(MethodCodec, CarriesCallsAndEveryAnswer) {
  auto call = StandardMethodCodec::DecodeMethodCall(
      StandardMethodCodec::EncodeMethodCall({"startRecording", EncodableMap{{"fps", 60}}}));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method_name(), "startRecording");
  EXPECT_EQ(call->arguments(), EncodableValue(EncodableMap{{"fps", 60}}));

  auto success = StandardMethodCodec::DecodeEnvelope(StandardMethodCodec::EncodeSuccessEnvelope(2.5));
  ASSERT_TRUE(success);
  EXPECT_EQ(success->kind(), MethodResponse::Kind::success);
  EXPECT_EQ(success->value(), EncodableValue(2.5));

  const MethodError error{"disk_full", "Le disque est plein.", EncodableMap{{"free", int64_t{3}}}};
  auto failure = StandardMethodCodec::DecodeEnvelope(StandardMethodCodec::EncodeErrorEnvelope(error));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), MethodResponse::Kind::error);
  EXPECT_EQ(failure->error(), error);

  EXPECT_EQ(StandardMethodCodec::DecodeEnvelope({})->kind(), MethodResponse::Kind::notImplemented);
  EXPECT_FALSE(StandardMethodCodec::DecodeEnvelope(BinaryMessage{9}).has_value());
  // The encoding of 3 is a well-formed value but not a method call, so it must be refused at this
  // level.
  EXPECT_FALSE(StandardMethodCodec::DecodeMethodCall(StandardMessageCodec::Encode(3)).has_value());
}

}  // namespace
}  // namespace orvane::engine
