#include "platform/linux/accessibility_status.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr size_t kMaxMessage = 1 << 16;  // more than any answer to these questions

bool Contains(const char* list, std::string_view word) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find_first_of(":, "), rest.size());
    if (rest.substr(0, end) == word) return true;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

// ---- Addresses --------------------------------------------------------------------

std::string Unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      out.push_back(
          static_cast<char>(std::strtol(std::string(value.substr(i + 1, 2)).c_str(), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// Connects to the first "unix:path=" or "unix:abstract=" address that answers.
int ConnectTo(std::string_view addresses) {
  while (!addresses.empty()) {
    const size_t end = std::min(addresses.find(';'), addresses.size());
    std::string_view address = addresses.substr(0, end);
    addresses.remove_prefix(std::min(end + 1, addresses.size()));
    if (address.substr(0, 5) != "unix:") continue;
    address.remove_prefix(5);
    std::string path;
    bool abstract = false;
    while (!address.empty()) {
      const size_t comma = std::min(address.find(','), address.size());
      const std::string_view pair = address.substr(0, comma);
      address.remove_prefix(std::min(comma + 1, address.size()));
      if (pair.substr(0, 5) == "path=") path = Unescape(pair.substr(5));
      if (pair.substr(0, 9) == "abstract=") {
        path = Unescape(pair.substr(9));
        abstract = true;
      }
    }
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (path.empty() || path.size() + 1 > sizeof sa.sun_path) continue;
    std::memcpy(sa.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) == 0) return fd;
    close(fd);
  }
  return -1;
}

// DBUS_SESSION_BUS_ADDRESS, or the per-user bus of $XDG_RUNTIME_DIR/bus.
int ConnectToSessionBus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return ConnectTo(address);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) return -1;
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return -1;
  return ConnectTo("unix:path=" + path);
}

// ---- The wire format: little-endian messages out, either byte order in ----------

class Writer {
 public:
  std::string bytes;
  void Align(size_t n) {
    while (bytes.size() % n) bytes.push_back('\0');
  }
  void Byte(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    Align(4);
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void String(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    bytes.append(s);
    Byte(0);
  }
  void Signature(std::string_view s) {
    Byte(static_cast<uint8_t>(s.size()));
    bytes.append(s);
    Byte(0);
  }
};

enum : uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };
enum : uint8_t { kNoReplyExpected = 1, kNoAutoStart = 2 };
enum : uint8_t {
  kPath = 1,
  kInterface = 2,
  kMember = 3,
  kErrorName = 4,
  kReplySerial = 5,
  kDestination = 6,
  kSender = 7,
  kSignatureField = 8
};

std::string MethodCall(uint32_t serial, const char* destination, const char* path,
                       const char* interface, const char* member, const char* signature,
                       const std::string& body, uint8_t flags) {
  Writer w;
  w.Byte('l');
  w.Byte(kMethodCall);
  w.Byte(flags);
  w.Byte(1);
  w.U32(static_cast<uint32_t>(body.size()));
  w.U32(serial);
  w.U32(0);  // the fields' length, patched below
  w.Align(8);
  const size_t start = w.bytes.size();
  auto field = [&w](uint8_t code, const char* type, const char* value) {
    w.Align(8);
    w.Byte(code);
    w.Signature(type);
    if (*type == 'g')
      w.Signature(value);
    else
      w.String(value);
  };
  field(kPath, "o", path);
  field(kInterface, "s", interface);
  field(kMember, "s", member);
  field(kDestination, "s", destination);
  if (*signature) field(kSignatureField, "g", signature);
  const auto length = static_cast<uint32_t>(w.bytes.size() - start);
  for (int i = 0; i < 4; ++i) w.bytes[12 + i] = static_cast<char>(length >> (8 * i));
  w.Align(8);
  return w.bytes + body;
}

std::string StringBody(std::initializer_list<const char*> strings) {
  Writer w;
  for (const char* s : strings) w.String(s);
  return w.bytes;
}

class Reader {
 public:
  Reader(std::string_view data, bool bigEndian, size_t base = 0)
      : data_(data), big_(bigEndian), at_(base) {}
  bool ok = true;
  size_t At() const { return at_; }
  void Align(size_t n) { at_ = (at_ + n - 1) / n * n; }
  uint8_t Byte() {
    if (at_ >= data_.size()) return Fail();
    return static_cast<uint8_t>(data_[at_++]);
  }
  uint32_t U32() {
    Align(4);
    if (at_ + 4 > data_.size()) return Fail();
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b = static_cast<uint8_t>(data_[at_ + (big_ ? i : 3 - i)]);
      v = v << 8 | b;
    }
    at_ += 4;
    return v;
  }
  std::string_view String() { return Take(U32()); }
  std::string_view Signature() { return Take(Byte()); }

 private:
  uint8_t Fail() {
    ok = false;
    at_ = data_.size();
    return 0;
  }
  std::string_view Take(size_t n) {
    if (!ok || at_ + n + 1 > data_.size()) {
      Fail();
      return {};
    }
    const std::string_view s = data_.substr(at_, n);
    at_ += n + 1;
    return s;
  }
  std::string_view data_;
  bool big_;
  size_t at_;
};

// A dictionary of properties (a{sv}) at the reader: whether IsEnabled or
// ScreenReaderEnabled is in it and true. Values of other types end the look.
bool AnyFlagTrue(Reader& r) {
  const uint32_t length = r.U32();
  r.Align(8);
  const size_t end = r.At() + length;
  while (r.ok && r.At() < end) {
    r.Align(8);
    const std::string_view key = r.String();
    if (r.Signature() != "b") return false;
    const bool value = r.U32() != 0;
    if (r.ok && value && (key == "IsEnabled" || key == "ScreenReaderEnabled")) return true;
  }
  return false;
}

}  // namespace

AccessibilityHint AccessibilityHintFromEnvironment() {
  const char* no = std::getenv("NO_AT_BRIDGE");
  if (no && std::strcmp(no, "1") == 0) return AccessibilityHint::kOff;
  const char* modules = std::getenv("GTK_MODULES");
  const char* enabled = std::getenv("ACCESSIBILITY_ENABLED");
  if (Contains(modules, "gail") || Contains(modules, "atk-bridge") ||
      (enabled && std::strcmp(enabled, "1") == 0))
    return AccessibilityHint::kOn;
  return AccessibilityHint::kAsk;
}

AccessibilityStatusWatch::~AccessibilityStatusWatch() { Close(); }

void AccessibilityStatusWatch::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  in_.clear();
  out_.clear();
}

bool AccessibilityStatusWatch::Open() {
  fd_ = ConnectToSessionBus();
  if (fd_ < 0) return false;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  // The whole conversation's start goes at once: the bus takes the messages
  // that follow BEGIN once it has accepted the credentials.
  std::string uid = std::to_string(getuid()), hex;
  for (const char c : uid) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  std::string start = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\nBEGIN\r\n";
  start += MethodCall(++serial_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus", "Hello", "", "", 0);
  const char* rules[] = {
      "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
      "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
      "arg0='org.a11y.Status'",
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
      "member='NameOwnerChanged',arg0='org.a11y.Bus'"};
  for (const char* rule : rules)
    start +=
        MethodCall(++serial_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus", "AddMatch", "s", StringBody({rule}), kNoReplyExpected);
  Send(start);
  AskStatus();
  return fd_ >= 0;
}

// GetAll of org.a11y.Status, without starting the accessibility bus: a
// screen reader that starts it later is heard through NameOwnerChanged.
void AccessibilityStatusWatch::AskStatus() {
  statusSerial_ = ++serial_;
  Send(MethodCall(statusSerial_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                  "GetAll", "s", StringBody({"org.a11y.Status"}), kNoAutoStart));
}

void AccessibilityStatusWatch::Send(const std::string& bytes) {
  out_ += bytes;
  while (fd_ >= 0 && !out_.empty()) {
    const ssize_t n = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(0, static_cast<size_t>(n));
    } else {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      Close();
    }
  }
}

pollfd AccessibilityStatusWatch::Want() const {
  return {fd_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
}

bool AccessibilityStatusWatch::Service(short revents) {
  if (fd_ < 0) return false;
  if (revents & POLLOUT) Send("");
  if (!(revents & (POLLIN | POLLHUP | POLLERR))) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      in_.append(buffer, static_cast<size_t>(n));
      if (in_.size() > kMaxMessage + 64) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    const bool on = HandleMessages();
    Close();
    return on;
  }
  return HandleMessages();
}

bool AccessibilityStatusWatch::HandleMessages() {
  if (!authenticated_) {
    const size_t end = in_.find("\r\n");
    if (end == std::string::npos) return false;
    if (in_.compare(0, 3, "OK ") != 0) {
      Close();
      return false;
    }
    authenticated_ = true;
    in_.erase(0, end + 2);
  }
  bool on = false;
  while (in_.size() >= 16) {
    const bool big = in_[0] == 'B';
    Reader fixed(in_, big, 4);
    const uint32_t bodyLength = fixed.U32();
    fixed.U32();  // serial
    const uint32_t fieldsLength = fixed.U32();
    const size_t headerEnd = (16 + size_t{fieldsLength} + 7) / 8 * 8;
    if (bodyLength > kMaxMessage || fieldsLength > kMaxMessage) {
      Close();
      return on;
    }
    if (in_.size() < headerEnd + bodyLength) break;
    const auto type = static_cast<uint8_t>(in_[1]);
    uint32_t replySerial = 0;
    std::string_view member, interface;
    Reader fields(std::string_view(in_).substr(0, 16 + fieldsLength), big, 16);
    while (fields.ok && fields.At() < 16 + fieldsLength) {
      fields.Align(8);
      const uint8_t code = fields.Byte();
      const std::string_view sig = fields.Signature();
      if (sig == "u") {
        const uint32_t v = fields.U32();
        if (code == kReplySerial) replySerial = v;
      } else if (sig == "g") {
        fields.Signature();
      } else if (sig == "s" || sig == "o") {
        const std::string_view v = fields.String();
        if (code == kMember) member = v;
        if (code == kInterface) interface = v;
      } else {
        break;
      }
    }
    // The body, aligned as if it stood alone, which it may: it starts on 8.
    Reader body(std::string_view(in_).substr(headerEnd, bodyLength), big);
    if (type == kMethodReturn && replySerial == statusSerial_) {
      on = on || AnyFlagTrue(body);
    } else if (type == kSignal && member == "PropertiesChanged" &&
               interface == "org.freedesktop.DBus.Properties") {
      if (body.String() == "org.a11y.Status") on = on || AnyFlagTrue(body);
    } else if (type == kSignal && member == "NameOwnerChanged") {
      body.String();
      body.String();
      if (!body.String().empty()) AskStatus();  // the accessibility bus has started
    }
    in_.erase(0, headerEnd + bodyLength);
    if (fd_ < 0) break;
  }
  return on;
}

}  // namespace platform
