// Any bytes may come from a socket posing as the session bus or the
// accessibility bus. Whatever they are, the reader takes the authentication
// line and then whole messages within their bounds, never reading past what it
// was given, and every body it reads is read as the program reads it; the
// conversation fed those messages never has more than one question open.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/accessibility_status.h"
#include "platform/linux/dbus_wire.h"

namespace {

namespace dbus = platform::dbus;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const dbus::AuthReply auth = dbus::ReadAuthReply(in);
  Check(auth.status != dbus::Status::kMore || in.size() < dbus::kMaxAuthLine);
  if (auth.status == dbus::Status::kDone) {
    Check(auth.used <= in.size() && auth.used <= dbus::kMaxAuthLine);
    in.remove_prefix(auth.used);
  }
  // The same bytes, with and without the authentication: both conversations.
  platform::StatusConversation asking(false), on(true);
  asking.Opening();
  on.Opening();
  while (!in.empty()) {
    const dbus::MessageRead read = dbus::ReadMessage(in);
    if (read.status != dbus::Status::kDone) {
      Check(read.status == dbus::Status::kBad || in.size() < dbus::kMaxMessage);
      break;
    }
    Check(read.used > 0 && read.used <= in.size() && read.used <= dbus::kMaxMessage);
    const dbus::Message& m = read.message;
    Check(m.body.size() <= read.used);
    dbus::OneString(m);
    dbus::NameOwnerChange(m);
    dbus::StatusFlags(m);
    dbus::ChangedStatusFlags(m, "org.a11y.Status");
    // One question at most goes out for each message, and it is small.
    Check(asking.Receive(m).size() < 512);
    Check(on.Receive(m).size() < 512);
    in.remove_prefix(read.used);
  }
  return 0;
}
