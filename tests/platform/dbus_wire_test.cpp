// The D-Bus reader as a pure function: what a bus (or anything posing as one)
// may send, and what the program makes of it. Only a well-formed message of
// the expected shape is read; anything else is refused, never waited for
// beyond its bound.
#include "platform/linux/dbus_wire.h"

#include <gtest/gtest.h>

#include "tests/platform/dbus_message_builder.h"

namespace {

namespace dbus = platform::dbus;
using dbus::Status;
using dbus_test::Bytes;
using dbus_test::Field;
using dbus_test::Header;

// Holds both lower and upper case hex digits, so the `ok` case also fails if the reader accepts
// just one of the two.
const std::string kGuid = "0123456789abcdef0123456789ABCDEF";

// ---- Authentication ------------------------------------------------------------

struct AuthCase {
  // Also becomes the suffix of the test's name, where googletest takes only letters, digits and
  // underscores and needs the names within one instantiation to differ.
  const char* name;
  std::string in;
  Status status;
  // Length of the accepted line with its CRLF; it is compared only for kDone, so the other cases
  // just hold 0.
  size_t used;
};

// googletest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of a dump of its bytes.
void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

class AuthReplyTest : public testing::TestWithParam<AuthCase> {};

TEST_P(AuthReplyTest, IsReadOnlyAsOkAndAGuidOnOneBoundedLine) {
  const dbus::AuthReply reply = dbus::ReadAuthReply(GetParam().in);
  EXPECT_EQ(reply.status, GetParam().status);
  if (reply.status == Status::kDone) {
    EXPECT_EQ(reply.used, GetParam().used);
  }
}

// 37 is 3 for `OK `, 32 for the GUID and 2 for the CRLF, and it stays 37 when more bytes follow
// the line. Without a CRLF the length decides: kMaxAuthLine - 1 bytes may still become a line and
// give kMore, one byte more gives kBad, even with a CRLF right behind it. A lone LF does not end a
// line, so that input counts as unfinished.
INSTANTIATE_TEST_SUITE_P(
    Lines, AuthReplyTest,
    testing::Values(
        AuthCase{"ok", "OK " + kGuid + "\r\n", Status::kDone, 37},
        AuthCase{"ok_with_a_message_behind", "OK " + kGuid + "\r\nl\2\0\1", Status::kDone, 37},
        AuthCase{"half_a_line", "OK 0123", Status::kMore, 0},
        AuthCase{"no_crlf_within_bound", std::string(dbus::kMaxAuthLine - 1, 'A'), Status::kMore,
                 0},
        AuthCase{"no_crlf_at_bound", std::string(dbus::kMaxAuthLine, 'A'), Status::kBad, 0},
        AuthCase{"crlf_past_bound", std::string(dbus::kMaxAuthLine, 'A') + "\r\n", Status::kBad, 0},
        AuthCase{"rejected", "REJECTED EXTERNAL\r\n", Status::kBad, 0},
        AuthCase{"data_asked", "DATA\r\n", Status::kBad, 0},
        AuthCase{"short_guid", "OK 0123\r\n", Status::kBad, 0},
        AuthCase{"guid_not_hex", "OK " + std::string(32, 'z') + "\r\n", Status::kBad, 0},
        AuthCase{"bare_lf", "OK " + kGuid + "\n", Status::kMore, 0}),
    [](const testing::TestParamInfo<AuthCase>& p) { return std::string(p.param.name); });

// ---- Messages --------------------------------------------------------------------

// A GetAll answer as a real bus sends it, in either byte order.
std::string GoodReply(char endian, bool enabled) {
  // The byte order goes in twice, as the mark in the header and as the order of the body's
  // numbers. The two must agree, since the mark is what tells a reader how to decode the body.
  return dbus_test::Message(dbus_test::Reply(9, ":1.4", "a{sv}", endian),
                            dbus_test::Flags(endian == 'B', {{"IsEnabled", enabled}}));
}

struct MessageCase {
  const char* name;
  std::string bytes;
  Status status;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// `change` is a plain function pointer, so the lambdas passed here cannot capture anything. The
// header is taken by value, which lets a case alter a temporary within one expression.
Header WithHeader(Header h, void (*change)(Header&)) {
  change(h);
  return h;
}

std::string ReplyWith(void (*change)(Header&), const std::string& body = "") {
  // A body gets the signature of a single string and an empty body gets none, so that the header
  // matches its body until `change` spoils it. The change has to come before Message() turns the
  // header into bytes.
  Header h = dbus_test::Reply(9, ":1.4", body.empty() ? "" : "s");
  change(h);
  return dbus_test::Message(h, body);
}

// A reply with field 9, a code this reader does not know, holding `value` of
// `type` (written where the field's value starts): skipped whatever it holds,
// if it is well-formed.
std::string UnknownFieldHolding(const std::string& type, void (*value)(Bytes&)) {
  // Built byte by byte because the field's value can be of any type. The fixed part is 16 bytes:
  // byte order, type 2 (a method return), flags, version, body length 0, serial 7, and a zero at
  // offset 12 that is filled in once the length of the fields is known.
  Bytes b;
  b.Byte('l').Byte(2).Byte(0).Byte(1).U32(0).U32(7).U32(0);
  const size_t start = b.data.size();
  // A method return must carry its reply serial, field 5. Without it the message would be refused
  // whatever the unknown field holds, and the kBad cases would prove nothing.
  b.Align(8).Byte(5).Signature("u").U32(9);
  b.Align(8).Byte(9).Signature(type);
  value(b);
  const auto length = static_cast<uint32_t>(b.data.size() - start);
  // Writes the length least significant byte first, to match the `l` at the start. For type `u`
  // holding 3, both fields take 1 byte of code, 3 of signature and 4 of value, so the length is
  // 16.
  for (int i = 0; i < 4; ++i) b.data[12 + i] = static_cast<char>(length >> (8 * i));
  // The header is padded to a multiple of 8 even when no body follows. This padding is not part of
  // the declared length, which is why the length is taken before it.
  b.Align(8);
  return b.data;
}

// A variant holding a variant ... `depth` deep, holding a byte.
void NestedVariants(Bytes& b, int depth) {
  // The caller has already written one `v` as the type, so the nesting is one deeper than `depth`:
  // 9 here makes 10 variants and 69 makes 70. D-Bus allows containers to nest 64 deep, and the two
  // cases lie on either side of that.
  for (int i = 0; i < depth; ++i) b.Signature("v");
  b.Signature("y").Byte(1);
}

const std::string kGood = GoodReply('l', true);

class ReadMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(ReadMessageTest, TakesOnlyAWellFormedMessageWithinItsBound) {
  const dbus::MessageRead read = dbus::ReadMessage(GetParam().bytes);
  EXPECT_EQ(read.status, GetParam().status);
  // The accepted inputs hold exactly one message with nothing behind it, so the bytes used must be
  // the whole input.
  if (read.status == Status::kDone) {
    EXPECT_EQ(read.used, GetParam().bytes.size());
  }
}

// An input that is merely unfinished gives kMore, such as 15 bytes of the 16-byte fixed part,
// while one that can never become acceptable gives kBad at once. The declared length 0xFFFFFFF0
// must not lead to waiting for more, and it also catches sums done in 32 bits: adding 16 to it
// wraps to 0. The case just within the bound leaves 200 bytes of kMaxMessage for the header, the
// string's length and its ending NUL.
INSTANTIATE_TEST_SUITE_P(
    Headers, ReadMessageTest,
    testing::Values(
        MessageCase{"little_endian", kGood, Status::kDone},
        MessageCase{"big_endian", GoodReply('B', true), Status::kDone},
        MessageCase{"endianness_X",
                    dbus_test::Message(dbus_test::Reply(9, ":1.4", "a{sv}", 'X'),
                                       dbus_test::Flags(false, {{"IsEnabled", 1}})),
                    Status::kBad},
        MessageCase{"version_2", ReplyWith([](Header& h) { h.version = 2; }), Status::kBad},
        MessageCase{"type_0", ReplyWith([](Header& h) { h.type = 0; }), Status::kBad},
        MessageCase{"type_5", ReplyWith([](Header& h) { h.type = 5; }), Status::kBad},
        MessageCase{"serial_0", ReplyWith([](Header& h) { h.serial = 0; }), Status::kBad},
        MessageCase{"cut_short", kGood.substr(0, kGood.size() - 1), Status::kMore},
        MessageCase{"only_the_fixed_part", kGood.substr(0, 15), Status::kMore},
        MessageCase{"huge_body_declared", ReplyWith([](Header& h) { h.bodyLength = 0xFFFFFFF0; }),
                    Status::kBad},
        MessageCase{"huge_fields_declared",
                    ReplyWith([](Header& h) { h.fieldsLength = 0xFFFFFFF0; }), Status::kBad},
        MessageCase{
            "over_the_bound",
            ReplyWith([](Header&) {}, Bytes().String(std::string(dbus::kMaxMessage, 'x')).data),
            Status::kBad},
        MessageCase{"just_within_the_bound",
                    ReplyWith([](Header&) {},
                              Bytes().String(std::string(dbus::kMaxMessage - 200, 'x')).data),
                    Status::kDone},
        MessageCase{"reply_serial_as_string", ReplyWith([](Header& h) {
                      // Field 5 is the reply serial, which must be a `u`. A known field of the
                      // wrong type spoils the message, even where its text would read as the right
                      // number.
                      h.fields[0] = {5, "s", "9"};
                    }),
                    Status::kBad},
        MessageCase{"sender_as_path", ReplyWith([](Header& h) {
                      // Field 7 is the sender, a string. An object path is laid out in the same
                      // way, so only the check of the type can tell them apart.
                      h.fields[1] = {7, "o", "/x"};
                    }),
                    Status::kBad},
        MessageCase{"field_code_0", ReplyWith([](Header& h) {
                      // Code 0 is invalid in D-Bus and refused, unlike an unknown code such as 9,
                      // which is skipped.
                      h.fields.push_back({0, "s", "x"});
                    }),
                    Status::kBad},
        MessageCase{"return_without_reply_serial",
                    ReplyWith([](Header& h) { h.fields.erase(h.fields.begin()); }), Status::kBad},
        MessageCase{"error_without_name", ReplyWith([](Header& h) { h.type = 3; }), Status::kBad},
        MessageCase{
            "signal_without_interface",
            dbus_test::Message(
                WithHeader(dbus_test::Signal("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "NameOwnerChanged", "sss"),
                           [](Header& h) { h.fields.erase(h.fields.begin() + 1); }),
                dbus_test::Strings(false, {"org.a11y.Bus", "", ":1.9"})),
            Status::kBad},
        MessageCase{"body_without_signature",
                    dbus_test::Message(dbus_test::Reply(9, ":1.4", ""), Bytes().String("x").data),
                    Status::kBad},
        MessageCase{"unknown_field_basic", UnknownFieldHolding("u", [](Bytes& b) { b.U32(3); }),
                    Status::kDone},
        MessageCase{"unknown_field_nested_10",
                    UnknownFieldHolding("v", [](Bytes& b) { NestedVariants(b, 9); }),
                    Status::kDone},
        MessageCase{"unknown_field_nested_70",
                    UnknownFieldHolding("v", [](Bytes& b) { NestedVariants(b, 69); }),
                    Status::kBad},
        MessageCase{"unknown_field_unknown_type",
                    UnknownFieldHolding("z", [](Bytes& b) { b.Raw("1234"); }), Status::kBad}),
    [](const testing::TestParamInfo<MessageCase>& p) { return std::string(p.param.name); });

TEST(ReadMessage, ReadsTheFieldsInEitherByteOrder) {
  for (const char endian : {'l', 'B'}) {
    const std::string bytes = dbus_test::Message(
        dbus_test::Signal("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameOwnerChanged", "sss", endian),
        dbus_test::Strings(endian == 'B', {"org.a11y.Bus", "", ":1.9"}));
    // The message's views point into the bytes read: they must outlive it.
    const std::string input = bytes + "more";
    // The four bytes behind the message stand for the start of the next one. They must neither
    // disturb the reading nor count in `used`.
    const dbus::MessageRead read = dbus::ReadMessage(input);
    ASSERT_EQ(read.status, Status::kDone) << endian;
    EXPECT_EQ(read.used, bytes.size());
    const dbus::Message& m = read.message;
    EXPECT_EQ(m.type, dbus::kSignal);
    // The serial is not set in this test; 7 is what the builder puts into a signal's header.
    EXPECT_EQ(m.serial, 7u);
    EXPECT_EQ(m.sender, "org.freedesktop.DBus");
    EXPECT_EQ(m.path, "/org/freedesktop/DBus");
    EXPECT_EQ(m.interface, "org.freedesktop.DBus");
    EXPECT_EQ(m.member, "NameOwnerChanged");
    // Decodes the three strings of the body, so it relies on the message still knowing its byte
    // order. The empty old owner must come back as an empty string, not as a failure: it means
    // that nobody owned the name before.
    const auto change = dbus::NameOwnerChange(m);
    ASSERT_TRUE(change) << endian;
    EXPECT_EQ(change->name, "org.a11y.Bus");
    EXPECT_EQ(change->oldOwner, "");
    EXPECT_EQ(change->newOwner, ":1.9");
  }
}

TEST(ReadMessage, RefusesAStringWithoutItsEndOrWithANulInside) {
  std::string m = dbus_test::Message(dbus_test::Reply(9, ":1.4", ""), "");
  const size_t sender = m.find(":1.4");
  std::string unended = m, withNul = m;
  // `:1.4` is 4 characters long, so offset 4 is the NUL that ends it and offset 1 lies inside it.
  // The declared length stays 4 in both copies, which leaves the bytes themselves as the only sign
  // of the fault.
  unended[sender + 4] = 'x';
  withNul[sender + 1] = '\0';
  EXPECT_EQ(dbus::ReadMessage(unended).status, Status::kBad);
  EXPECT_EQ(dbus::ReadMessage(withNul).status, Status::kBad);
}

// ---- Bodies ----------------------------------------------------------------------

dbus::Message Parsed(const std::string& bytes) {
  // Callers pass a temporary that is gone at the end of their statement, while the returned
  // message is used after it. The copy is therefore kept until the process ends, and the message
  // is read from that copy, not from `bytes`.
  static std::vector<std::string> kept;  // the views point into it
  kept.push_back(bytes);
  const dbus::MessageRead read = dbus::ReadMessage(kept.back());
  // ASSERT_EQ cannot be used in a function that returns a value. A failed read is recorded here
  // and the test goes on with whatever message came back.
  EXPECT_EQ(read.status, Status::kDone);
  return read.message;
}

struct BodyCase {
  const char* name;
  std::string signature;
  bool big;
  std::string body;
  // No value means that the body was refused, whereas false means that it was read and neither
  // flag was on.
  std::optional<bool> flags;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class StatusFlagsTest : public testing::TestWithParam<BodyCase> {};

TEST_P(StatusFlagsTest, AreReadOnlyFromExactlyAnA_SV_) {
  const BodyCase& c = GetParam();
  const dbus::Message m = Parsed(
      dbus_test::Message(dbus_test::Reply(9, ":1.4", c.signature, c.big ? 'B' : 'l'), c.body));
  EXPECT_EQ(dbus::StatusFlags(m), c.flags);
}

// a{sv} holding one entry of type `type` (its value written by `value`), then
// IsEnabled true.
std::string OtherEntryThenEnabled(const std::string& type, void (*value)(Bytes&)) {
  Bytes b;
  // The zero is a placeholder for the array's length. The padding up to the first entry's 8-byte
  // boundary is not counted in that length, so `start` is 8 and not 4.
  b.U32(0).Align(8);
  const size_t start = b.data.size();
  b.Align(8).String("Other").Signature(type);
  value(b);
  b.Align(8).String("IsEnabled").Signature("b").U32(1);
  const auto length = static_cast<uint32_t>(b.data.size() - start);
  // With the string `x` as the other value, the first entry ends at byte 30, the second starts at
  // 32 and ends at 56, and the length written is 56 - 8 = 48. The order is little-endian, so the
  // case must not be marked big.
  for (int i = 0; i < 4; ++i) b.data[i] = static_cast<char>(length >> (8 * i));
  return b.data;
}

std::string WithArrayLength(std::string body, uint32_t length) {
  // Replaces the length at the front of a little-endian body and leaves the entries alone:
  // 0xFFFFFFF0 becomes the bytes F0 FF FF FF.
  for (int i = 0; i < 4; ++i) body[i] = static_cast<char>(length >> (8 * i));
  return body;
}

// Either of the two flags gives true, and an entry of another name does not count even when it is
// true. Its value still has to be stepped over correctly, or IsEnabled behind it would not be
// found; the `ai` value, for one, is a length of 8 bytes and two numbers of 4. A body with bytes
// after the array, or a signature other than exactly `a{sv}`, gives no value, although the same
// entries would otherwise read as true.
INSTANTIATE_TEST_SUITE_P(
    Bodies, StatusFlagsTest,
    testing::Values(
        BodyCase{"enabled", "a{sv}", false, dbus_test::Flags(false, {{"IsEnabled", true}}), true},
        BodyCase{"enabled_big_endian", "a{sv}", true, dbus_test::Flags(true, {{"IsEnabled", true}}),
                 true},
        BodyCase{"screen_reader", "a{sv}", false,
                 dbus_test::Flags(false, {{"IsEnabled", false}, {"ScreenReaderEnabled", true}}),
                 true},
        BodyCase{"both_false", "a{sv}", true,
                 dbus_test::Flags(true, {{"IsEnabled", false}, {"ScreenReaderEnabled", false}}),
                 false},
        BodyCase{"another_flag_true", "a{sv}", false, dbus_test::Flags(false, {{"Other", true}}),
                 false},
        BodyCase{"empty", "a{sv}", false, dbus_test::Flags(false, {}), false},
        BodyCase{"string_skipped", "a{sv}", false,
                 OtherEntryThenEnabled("s", [](Bytes& b) { b.String("x"); }), true},
        BodyCase{"array_skipped", "a{sv}", false,
                 OtherEntryThenEnabled("ai", [](Bytes& b) { b.U32(8).U32(1).U32(2); }), true},
        BodyCase{"deep_variant_refused", "a{sv}", false,
                 OtherEntryThenEnabled("v", [](Bytes& b) { NestedVariants(b, 69); }), std::nullopt},
        BodyCase{
            "boolean_2", "a{sv}", false,
            WithArrayLength(Bytes().U32(0).Align(8).String("IsEnabled").Signature("b").U32(2).data,
                            20),
            std::nullopt},
        BodyCase{"huge_array_declared", "a{sv}", false,
                 WithArrayLength(dbus_test::Flags(false, {{"IsEnabled", true}}), 0xFFFFFFF0),
                 std::nullopt},
        BodyCase{"trailing_bytes", "a{sv}", false,
                 dbus_test::Flags(false, {{"IsEnabled", true}}) + "xxxx", std::nullopt},
        BodyCase{"signature_ay", "ay", false, dbus_test::Flags(false, {{"IsEnabled", true}}),
                 std::nullopt},
        BodyCase{"signature_a_sv_v", "a{sv}v", false,
                 dbus_test::Flags(false, {{"IsEnabled", true}}), std::nullopt}),
    [](const testing::TestParamInfo<BodyCase>& p) { return std::string(p.param.name); });

TEST(StatusFlags, RefuseABodyWithoutSignature) {
  Header h = dbus_test::Reply(9, ":1.4", "");
  // The message itself is well-formed and passes ReadMessage(), so the refusal must come from the
  // body readers.
  const dbus::Message m = Parsed(dbus_test::Message(h, ""));
  EXPECT_EQ(dbus::StatusFlags(m), std::nullopt);
  EXPECT_EQ(dbus::OneString(m), std::nullopt);
}

TEST(ChangedStatusFlags, AreReadOnlyForTheStatusInterface) {
  for (const bool big : {false, true}) {
    const char endian = big ? 'B' : 'l';
    auto changed = [&](const std::string& interface) {
      // The interface name is handed in as the bytes that come first, because the alignment of the
      // array behind it counts from the start of the body.
      std::string body = dbus_test::Flags(big, {{"IsEnabled", true}}, Bytes(big).String(interface));
      Bytes tail(big);
      // Continues the same body instead of appending a separate piece, so that the last length is
      // aligned from the body's start as well.
      tail.data = body;
      tail.U32(0);  // no invalidated properties
      return Parsed(dbus_test::Message(
          dbus_test::Signal(":1.4", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                            "PropertiesChanged", "sa{sv}as", endian),
          tail.data));
    };
    // The bodies differ only in the interface they name, so the missing value for the other one
    // comes from that comparison and not from a decoding fault.
    EXPECT_EQ(dbus::ChangedStatusFlags(changed("org.a11y.Status"), "org.a11y.Status"), true);
    EXPECT_EQ(dbus::ChangedStatusFlags(changed("org.a11y.Other"), "org.a11y.Status"), std::nullopt);
  }
}

// ---- What goes out -------------------------------------------------------------

TEST(MethodCall, IsReadBackAsSent) {
  const std::string call =
      dbus::MethodCall(5, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                       "GetAll", {"org.a11y.Status"}, dbus::kNoAutoStart);
  const dbus::MessageRead read = dbus::ReadMessage(call);
  ASSERT_EQ(read.status, Status::kDone);
  // Everything written belongs to the one message. A wrong length or padding on the sending side
  // would show up here or in the status.
  EXPECT_EQ(read.used, call.size());
  EXPECT_EQ(read.message.type, dbus::kMethodCall);
  EXPECT_EQ(read.message.flags, dbus::kNoAutoStart);
  EXPECT_EQ(read.message.serial, 5u);
  EXPECT_EQ(read.message.destination, "org.a11y.Bus");
  EXPECT_EQ(read.message.member, "GetAll");
  EXPECT_EQ(dbus::OneString(read.message), "org.a11y.Status");
}

TEST(AuthRequest, NamesTheUserInHexDigitsOfItsDecimalNumber) {
  // The number is sent as text and its characters in hex: `1000` is 31 30 30 30. The NUL that must
  // come first is built separately, since a literal starting with it would make an empty string.
  // BEGIN is part of the same request and is not held back until the OK is read.
  EXPECT_EQ(dbus::AuthRequest(1000), std::string(1, '\0') + "AUTH EXTERNAL 31303030\r\nBEGIN\r\n");
}

}  // namespace
