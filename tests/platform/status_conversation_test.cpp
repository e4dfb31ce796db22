// The conversation with the session bus, message by message: which questions
// go, to whom, and which answers and signals count. Only the bus itself may
// say who owns org.a11y.Bus, only that owner may say assistive technology is
// on, on its own path and interface; one question is in flight at a time.
#include <gtest/gtest.h>

#include <deque>

#include "platform/linux/accessibility_status.h"
#include "tests/platform/dbus_message_builder.h"

namespace {

namespace dbus = platform::dbus;
using dbus_test::Header;
using platform::StatusConversation;

// Messages read back from bytes the conversation sent, or built by a test:
// kept, as the messages are views into them.
class Wire {
 public:
  std::vector<dbus::Message> Read(const std::string& bytes) {
    // The text is copied first and parsed from the copy, so the returned messages don't depend on
    // the caller's string, which is often a temporary.
    kept_.push_back(bytes);
    std::string_view rest = kept_.back();
    std::vector<dbus::Message> messages;
    while (!rest.empty()) {
      // Several messages may follow one another in the same bytes, as in the opening. Each pass
      // reads one from the front, and `used` tells how far to move on to the next.
      const dbus::MessageRead read = dbus::ReadMessage(rest);
      EXPECT_EQ(read.status, dbus::Status::kDone);
      // EXPECT_EQ only records the failure and goes on, so the loop has to be left here. Otherwise
      // it would keep going on bytes that gave no message.
      if (read.status != dbus::Status::kDone) break;
      messages.push_back(read.message);
      rest.remove_prefix(read.used);
    }
    return messages;
  }
  // For bytes that must hold exactly one message. Through Answer this also checks that a reply
  // never sets off two questions at once.
  dbus::Message One(const std::string& bytes) {
    const auto messages = Read(bytes);
    EXPECT_EQ(messages.size(), 1u);
    // With nothing read, an empty message is returned instead of indexing an empty vector: the
    // test fails on its expectations rather than crashing.
    return messages.empty() ? dbus::Message{} : messages[0];
  }

 private:
  // A deque, because push_back leaves the strings already in it where they are. A vector would
  // move them when it grows, and views into short strings, whose characters may sit inside the
  // string object, would dangle.
  std::deque<std::string> kept_;
};

// Both the bus's own name and the interface of its signals, so the tests use it as sender, as
// destination and as interface.
const std::string kDriver = "org.freedesktop.DBus";
// The unique name that plays the owner of org.a11y.Bus. Other unique names, such as :1.5, stand
// for strangers or later owners.
const std::string kOwner = ":1.4";

// Drives a conversation without a bus: the bytes it returns are parsed by wire_, and the answers
// are built as bytes and parsed the same way before Receive gets them. Started brings it to its
// first question to the owner, Listening to the state where no question is open, and the tests go
// on from there.
class StatusConversationTest : public testing::Test {
 protected:
  // The conversation once it knows the owner and has asked its flags.
  dbus::Message Started(StatusConversation& c) {
    const auto opening = wire_.Read(c.Opening());
    EXPECT_EQ(opening.size(), 4u);  // Hello, two AddMatch, GetNameOwner
    // The question to answer is the last of the opening. The order matters: the tests that call
    // Opening themselves also take back() to be GetNameOwner.
    const dbus::Message& ask = opening.back();
    EXPECT_EQ(ask.member, "GetNameOwner");
    EXPECT_EQ(ask.destination, kDriver);
    // Once the bus has answered with :1.4, the conversation sends its next question, which is
    // returned. It is GetAll if the conversation was made with false, and GetAddress if made with
    // true.
    return Answer(c, ask, kDriver, "s", dbus_test::Strings(false, {kOwner}));
  }
  // Answers `call` as `sender`; the one question that follows, if any.
  dbus::Message Answer(StatusConversation& c, const dbus::Message& call, const std::string& sender,
                       const std::string& signature, const std::string& body) {
    // The reply carries the serial of `call`, which is how the conversation matches it to its
    // question. Sender and signature are free, so that a test can get either wrong.
    const std::string next = c.Receive(
        wire_.One(dbus_test::Message(dbus_test::Reply(call.serial, sender, signature), body)));
    // No bytes to send becomes an empty message, so callers check for "nothing asked" by comparing
    // `member` with "".
    return next.empty() ? dbus::Message{} : wire_.One(next);
  }
  // The conversation listening: the owner's flags were false.
  void Listening(StatusConversation& c) {
    const dbus::Message getAll = Started(c);
    // ASSERT_EQ works only in a function that returns void, so this helper hands nothing back,
    // unlike Started.
    ASSERT_EQ(getAll.member, "GetAll");
    EXPECT_EQ(getAll.destination, kOwner);
    // The flag tells the bus not to start a service for the sake of this message: merely asking
    // whether assistive technology is on must not launch anything. Masking leaves other flags out
    // of the comparison.
    EXPECT_EQ(getAll.flags & dbus::kNoAutoStart, dbus::kNoAutoStart);
    // Flags that say off end the exchange: the address is asked only when they say on.
    EXPECT_EQ(
        Answer(c, getAll, kOwner, "a{sv}", dbus_test::Flags(false, {{"IsEnabled", false}})).member,
        "");
    EXPECT_FALSE(c.On());
    // Nothing is awaited: the same answer again, saying on, does not count.
    EXPECT_EQ(
        Answer(c, getAll, kOwner, "a{sv}", dbus_test::Flags(false, {{"IsEnabled", true}})).member,
        "");
    EXPECT_FALSE(c.On());
  }
  // Lives as long as the test, and so do the bytes behind each message that the helpers return.
  Wire wire_;
};

TEST_F(StatusConversationTest, AsksTheOwnersFlagsThenItsAddress) {
  StatusConversation c(false);
  const dbus::Message getAll = Started(c);
  ASSERT_EQ(getAll.member, "GetAll");
  const dbus::Message getAddress =
      Answer(c, getAll, kOwner, "a{sv}", dbus_test::Flags(false, {{"IsEnabled", true}}));
  // On counts as soon as the flags are in, before the address is known.
  EXPECT_TRUE(c.On());
  ASSERT_EQ(getAddress.member, "GetAddress");
  EXPECT_EQ(getAddress.destination, kOwner);
  // The address ends the questions: the empty member means nothing more is sent.
  EXPECT_EQ(Answer(c, getAddress, kOwner, "s",
                   dbus_test::Strings(false, {"unix:path=/run/user/1/at-spi/bus"}))
                .member,
            "");
  EXPECT_EQ(c.Address(), "unix:path=/run/user/1/at-spi/bus");
}

// Answers that do not count: the flags stay unknown, nothing else is asked.
struct ReplyCase {
  const char* name;
  std::string sender, signature;
  // When false, the reply names a serial one above that of the question, so it answers nothing
  // that was asked.
  bool sameSerial;
};

// GoogleTest finds this by the type of its argument and prints the case's name in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class StatusReplyTest : public StatusConversationTest,
                        public testing::WithParamInterface<ReplyCase> {};

TEST_P(StatusReplyTest, OnlyTheOwnersExactAnswerCounts) {
  const ReplyCase& r = GetParam();
  StatusConversation c(false);
  const dbus::Message asked = Started(c);
  // A copy, as only the first answer may carry the wrong serial. `asked` keeps the right one for
  // the second answer below.
  dbus::Message getAll = asked;
  if (!r.sameSerial) getAll.serial += 1;
  // The same bytes each time: flags that would say "on" if they counted.
  const std::string body = dbus_test::Flags(false, {{"IsEnabled", true}});
  EXPECT_EQ(Answer(c, getAll, r.sender, r.signature, body).member, "");
  EXPECT_FALSE(c.On());
  // The owner's exact answer now counts only if the question is still open:
  // an answer to another question leaves it open, any other closes it.
  EXPECT_EQ(Answer(c, asked, kOwner, "a{sv}", body).member, r.sameSerial ? "" : "GetAddress");
  // For another_serial, the first reply is passed over, the exact one then turns the state on and
  // GetAddress follows. For another_sender, the serial matches, so the question is closed by the
  // wrong reply, and even the owner's exact answer comes too late.
  EXPECT_EQ(c.On(), !r.sameSerial);
}

// Each row gets one thing wrong. The bus is refused here too, although its word counts for
// GetNameOwner. The signature a{sv}v begins with the right one, so a comparison of the beginning
// alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Replies, StatusReplyTest,
    testing::Values(ReplyCase{"another_sender", ":1.5", "a{sv}", true},
                    ReplyCase{"the_bus_itself", "org.freedesktop.DBus", "a{sv}", true},
                    ReplyCase{"signature_ay", kOwner, "ay", true},
                    ReplyCase{"signature_a_sv_v", kOwner, "a{sv}v", true},
                    ReplyCase{"another_serial", kOwner, "a{sv}", false}),
    [](const testing::TestParamInfo<ReplyCase>& p) { return std::string(p.param.name); });

// Signals while listening: whether they count, and what is asked then.
struct SignalCase {
  const char* name;
  std::string sender, path, interface, member, signature;
  std::vector<std::string> strings;  // for NameOwnerChanged; else the changed interface
  // The state expected after the signal. It was off before, as Listening leaves it.
  bool on;
  std::string asks;         // the member of the question sent, or ""
  std::string destination;  // and to whom
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StatusSignalTest : public StatusConversationTest,
                         public testing::WithParamInterface<SignalCase> {};

TEST_P(StatusSignalTest, CountOnlyFromTheirSenderPathAndInterface) {
  const SignalCase& s = GetParam();
  StatusConversation c(false);
  // From here the owner is :1.4, the flags are off and no question is open, so whatever is sent
  // next comes from the signal alone.
  Listening(c);
  std::string body;
  if (s.member == "NameOwnerChanged") {
    // The three strings are the name, its old owner and its new owner. An empty string means there
    // is none.
    body = dbus_test::Strings(false, s.strings);
  } else {
    // The body of PropertiesChanged is the interface name, the changed properties and a list of
    // invalidated ones. The name is handed to Flags so that the dictionary follows it in the same
    // body.
    dbus_test::Bytes b;
    b.data =
        dbus_test::Flags(false, {{"IsEnabled", true}}, dbus_test::Bytes().String(s.strings[0]));
    // An array starts with its length in bytes, so a zero is a whole empty list. It is as valid
    // for "ai" as for "as", which leaves the signature as the only thing wrong in
    // changed_with_another_signature.
    b.U32(0);
    body = b.data;
  }
  const std::string next = c.Receive(wire_.One(dbus_test::Message(
      dbus_test::Signal(s.sender, s.path, s.interface, s.member, s.signature), body)));
  EXPECT_EQ(c.On(), s.on);
  const dbus::Message asked = next.empty() ? dbus::Message{} : wire_.One(next);
  EXPECT_EQ(asked.member, s.asks);
  // When nothing was asked the message is the empty one, so its destination is "" as in the table.
  EXPECT_EQ(asked.destination, s.destination);
}

// With kOwner and kDriver these are the values of a signal that counts. The rows below swap one of
// them for another to show that it is checked.
const std::string kBusPath = "/org/a11y/bus", kProperties = "org.freedesktop.DBus.Properties",
                  kDriverPath = "/org/freedesktop/DBus";

// For each of the two signals the first row is the one that counts, and the rows after it change
// its sender, path, interface, signature or contents. A new owner, :1.9, is asked for its flags at
// once, but the state stays off until it answers. With owner_gone there is nobody to ask.
INSTANTIATE_TEST_SUITE_P(Signals, StatusSignalTest,
                         testing::Values(SignalCase{"changed_by_the_owner",
                                                    kOwner,
                                                    kBusPath,
                                                    kProperties,
                                                    "PropertiesChanged",
                                                    "sa{sv}as",
                                                    {"org.a11y.Status"},
                                                    true,
                                                    "GetAddress",
                                                    kOwner},
                                         SignalCase{"changed_by_another",
                                                    ":1.5",
                                                    kBusPath,
                                                    kProperties,
                                                    "PropertiesChanged",
                                                    "sa{sv}as",
                                                    {"org.a11y.Status"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"changed_on_another_path",
                                                    kOwner,
                                                    "/org/a11y/other",
                                                    kProperties,
                                                    "PropertiesChanged",
                                                    "sa{sv}as",
                                                    {"org.a11y.Status"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"changed_on_another_interface",
                                                    kOwner,
                                                    kBusPath,
                                                    "org.a11y.Status",
                                                    "PropertiesChanged",
                                                    "sa{sv}as",
                                                    {"org.a11y.Status"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"another_interface_changed",
                                                    kOwner,
                                                    kBusPath,
                                                    kProperties,
                                                    "PropertiesChanged",
                                                    "sa{sv}as",
                                                    {"org.a11y.Other"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"changed_with_another_signature",
                                                    kOwner,
                                                    kBusPath,
                                                    kProperties,
                                                    "PropertiesChanged",
                                                    "sa{sv}ai",
                                                    {"org.a11y.Status"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"new_owner_from_the_bus",
                                                    kDriver,
                                                    kDriverPath,
                                                    kDriver,
                                                    "NameOwnerChanged",
                                                    "sss",
                                                    {"org.a11y.Bus", kOwner, ":1.9"},
                                                    false,
                                                    "GetAll",
                                                    ":1.9"},
                                         SignalCase{"new_owner_from_another",
                                                    ":1.5",
                                                    kDriverPath,
                                                    kDriver,
                                                    "NameOwnerChanged",
                                                    "sss",
                                                    {"org.a11y.Bus", kOwner, ":1.9"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"new_owner_on_another_path",
                                                    kDriver,
                                                    "/",
                                                    kDriver,
                                                    "NameOwnerChanged",
                                                    "sss",
                                                    {"org.a11y.Bus", kOwner, ":1.9"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"new_owner_on_another_interface",
                                                    kDriver,
                                                    kDriverPath,
                                                    "org.a11y.Bus",
                                                    "NameOwnerChanged",
                                                    "sss",
                                                    {"org.a11y.Bus", kOwner, ":1.9"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"another_name_owned",
                                                    kDriver,
                                                    kDriverPath,
                                                    kDriver,
                                                    "NameOwnerChanged",
                                                    "sss",
                                                    {"org.a11y.Other", "", ":1.9"},
                                                    false,
                                                    "",
                                                    ""},
                                         SignalCase{"owner_gone",
                                                    kDriver,
                                                    kDriverPath,
                                                    kDriver,
                                                    "NameOwnerChanged",
                                                    "sss",
                                                    {"org.a11y.Bus", kOwner, ""},
                                                    false,
                                                    "",
                                                    ""}),
                         [](const testing::TestParamInfo<SignalCase>& p) {
                           // Becomes part of the test's name, so no two rows may share one.
                           return std::string(p.param.name);
                         });

// The conversation is left with GetNameOwner unanswered while the owner seems to change 10000
// times, from :1.0 to :1.9999. A question for each change would let any busy name make the program
// flood the bus.
TEST_F(StatusConversationTest, AFloodOfNewOwnersAsksNothingWhileAQuestionIsOpen) {
  StatusConversation c(false);
  const auto opening = wire_.Read(c.Opening());
  const dbus::Message& getNameOwner = opening.back();
  // Adds up the bytes of all the replies, so one check after the loop shows that not one of the
  // signals caused a message.
  size_t sent = 0;
  for (int i = 0; i < 10000; ++i)
    sent +=
        c.Receive(wire_.One(dbus_test::Message(
                      dbus_test::Signal(kDriver, kDriverPath, kDriver, "NameOwnerChanged", "sss"),
                      dbus_test::Strings(false, {"org.a11y.Bus", "", ":1." + std::to_string(i)}))))
            .size();
  EXPECT_EQ(sent, 0u);
  // The answer, when it comes, is followed by one question, to the newest owner.
  const dbus::Message next =
      Answer(c, getNameOwner, kDriver, "s", dbus_test::Strings(false, {":1.0"}));
  EXPECT_EQ(next.member, "GetAll");
  // The name in the answer, which was received last, and not the :1.9999 of the last signal.
  EXPECT_EQ(next.destination, ":1.0");
}

TEST_F(StatusConversationTest, OnFromTheEnvironmentAsksTheAddressAndMayStartTheBus) {
  // True makes the conversation start as on, so the flags needn't be asked: GetAddress comes
  // straight after the question about the owner.
  StatusConversation c(true);
  const auto opening = wire_.Read(c.Opening());
  // Built by hand, since Answer can only make an ordinary reply and this one has to be an error.
  const dbus::Message getAddress = wire_.One(c.Receive(wire_.One(dbus_test::Message(
      [&] {
        Header h = dbus_test::Reply(opening.back().serial, kDriver, "s");
        h.type = dbus::kError;
        // An error message must carry the name of its error in the header. The text in the body is
        // only for people.
        h.fields.push_back(
            {dbus_test::kErrorName, "s", "org.freedesktop.DBus.Error.NameHasNoOwner"});
        return h;
      }(),
      dbus_test::Strings(false, {"no owner"})))));
  ASSERT_EQ(getAddress.member, "GetAddress");
  // Without an owner there is no unique name to write to, so the question goes to the well-known
  // name, and the flag is left out to let the bus start the service behind it.
  EXPECT_EQ(getAddress.destination, "org.a11y.Bus");
  EXPECT_EQ(getAddress.flags & dbus::kNoAutoStart, 0);
  // The answer comes from :1.7, which was never announced as the owner. It counts because the
  // question went to the well-known name, and a service replies under its unique one.
  Answer(c, getAddress, ":1.7", "s", dbus_test::Strings(false, {"unix:path=/tmp/a11y"}));
  EXPECT_EQ(c.Address(), "unix:path=/tmp/a11y");
}

TEST_F(StatusConversationTest, AnAddressRefusedIsAFault) {
  StatusConversation c(true);
  const auto opening = wire_.Read(c.Opening());
  const dbus::Message getAddress =
      Answer(c, opening.back(), kDriver, "s", dbus_test::Strings(false, {kOwner}));
  ASSERT_EQ(getAddress.member, "GetAddress");
  // Here the name has an owner, so nothing needs starting and the flag is set, unlike in the test
  // above.
  EXPECT_EQ(getAddress.flags & dbus::kNoAutoStart, dbus::kNoAutoStart);
  // A well-formed reply from the right sender to the right question, but holding a number where
  // the address should be a string.
  Answer(c, getAddress, kOwner, "i", dbus_test::Bytes().U32(1).data);
  EXPECT_EQ(c.Address(), "");
  // Only that there is a message is checked, so its wording may change freely.
  EXPECT_NE(c.Fault(), "");
}

}  // namespace
