#pragma once
// The few pieces of the D-Bus wire format the program speaks, as pure
// functions over bytes: the messages it sends, the authentication reply and
// the messages it reads. Everything read is bounded and checked strictly: a
// reply the program cannot read exactly as asked is no reply.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dbus {

// An authentication line longer than this ends the conversation: the bus's
// "OK <guid>" is 37 bytes.
constexpr size_t kMaxAuthLine = 256;
// A message longer than this (header and body) ends the conversation: the
// answers asked for here fit in a few hundred bytes.
constexpr size_t kMaxMessage = 1 << 16;
// How deep containers and variants may nest, as the D-Bus specification
// allows at most.
constexpr int kMaxDepth = 64;

enum : uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };
enum : uint8_t { kNoReplyExpected = 1, kNoAutoStart = 2 };

// ---- Out --------------------------------------------------------------------

// "\0AUTH EXTERNAL <uid in hex>\r\nBEGIN\r\n": the credentials the socket
// carries, and the start of the messages.
std::string AuthRequest(unsigned uid);

// A little-endian method call whose body is the given strings (signature
// "s" repeated).
std::string MethodCall(uint32_t serial, std::string_view destination, std::string_view path,
                       std::string_view interface, std::string_view member,
                       std::initializer_list<std::string_view> strings, uint8_t flags);

// ---- In ---------------------------------------------------------------------

enum class Status { kMore, kDone, kBad };

// The server's answer to AuthRequest: kDone with `used` bytes taken by
// "OK <guid>\r\n"; kBad for anything else, or a line that will not end.
struct AuthReply {
  Status status;
  size_t used = 0;
};
AuthReply ReadAuthReply(std::string_view in);

// A message as read: views into the bytes it was read from.
struct Message {
  uint8_t type = 0;
  uint8_t flags = 0;
  bool bigEndian = false;
  uint32_t serial = 0;
  uint32_t replySerial = 0;
  std::string_view path, interface, member, errorName, destination, sender, signature, body;
};

// The first message of `in`: kMore until all of it is there; kBad for
// anything but a well-formed message within kMaxMessage (either byte order,
// version 1, known header fields of their own types, the fields its type
// requires).
struct MessageRead {
  Status status;
  size_t used = 0;
  Message message;
};
MessageRead ReadMessage(std::string_view in);

// ---- Bodies: each checks the signature exactly -------------------------------

// A body of one string ("s"): a unique name, an address.
std::optional<std::string_view> OneString(const Message& m);
// NameOwnerChanged's body ("sss"): name, old owner, new owner.
struct OwnerChange {
  std::string_view name, oldOwner, newOwner;
};
std::optional<OwnerChange> NameOwnerChange(const Message& m);
// Whether IsEnabled or ScreenReaderEnabled is true in a GetAll answer
// ("a{sv}") or in PropertiesChanged of `interface` ("sa{sv}as"); nullopt for
// a body that is not exactly that. Values of other types are skipped.
std::optional<bool> StatusFlags(const Message& m);
std::optional<bool> ChangedStatusFlags(const Message& m, std::string_view interface);

}  // namespace platform::dbus
