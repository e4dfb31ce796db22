#pragma once
// D-Bus messages as a test wants them, right or wrong: either byte order,
// any header byte, any fields, any body. Values are appended with their
// alignment counted from the start of what is being built, as on the wire.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbus_test {

class Bytes {
 public:
  explicit Bytes(bool big = false) : big_(big) {}
  std::string data;
  bool big_;
  Bytes& Align(size_t n) {
    while (data.size() % n) data.push_back('\0');
    return *this;
  }
  Bytes& Byte(uint8_t v) {
    data.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& U32(uint32_t v) {
    Align(4);
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * (big_ ? 3 - i : i))));
    return *this;
  }
  Bytes& String(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    data.append(s);
    return Byte(0);
  }
  Bytes& Signature(std::string_view s) {
    Byte(static_cast<uint8_t>(s.size()));
    data.append(s);
    return Byte(0);
  }
  Bytes& Raw(std::string_view s) {
    data.append(s);
    return *this;
  }
};

struct Field {
  uint8_t code;
  std::string type;   // its signature
  std::string value;  // a string, a signature or a decimal u32, as `type` says
};

struct Header {
  char endian = 'l';
  uint8_t type = 2;
  uint8_t flags = 0;
  uint8_t version = 1;
  uint32_t serial = 7;
  std::vector<Field> fields;
  // Overrides of the lengths the header declares, when not zero.
  uint32_t bodyLength = 0, fieldsLength = 0;
};

// A whole message: `body` must have been built in the same byte order.
inline std::string Message(const Header& h, const std::string& body) {
  const bool big = h.endian == 'B';
  Bytes b(big);
  b.Byte(static_cast<uint8_t>(h.endian)).Byte(h.type).Byte(h.flags).Byte(h.version);
  b.U32(h.bodyLength ? h.bodyLength : static_cast<uint32_t>(body.size()));
  b.U32(h.serial);
  b.U32(0);
  const size_t start = b.data.size();
  for (const Field& f : h.fields) {
    b.Align(8).Byte(f.code).Signature(f.type);
    if (f.type == "u")
      b.U32(static_cast<uint32_t>(std::stoul(f.value)));
    else if (f.type == "g")
      b.Signature(f.value);
    else
      b.String(f.value);
  }
  uint32_t length = h.fieldsLength ? h.fieldsLength : static_cast<uint32_t>(b.data.size() - start);
  for (int i = 0; i < 4; ++i) b.data[12 + i] = static_cast<char>(length >> (8 * (big ? 3 - i : i)));
  b.Align(8);
  return b.data + body;
}

// Field codes.
enum : uint8_t {
  kPath = 1,
  kInterface,
  kMember,
  kErrorName,
  kReplySerial,
  kDestination,
  kSender,
  kSignature
};

// A reply from `sender` to `serial` with a body of type `signature`.
inline Header Reply(uint32_t serial, const std::string& sender, const std::string& signature,
                    char endian = 'l') {
  Header h;
  h.endian = endian;
  h.fields = {{kReplySerial, "u", std::to_string(serial)}, {kSender, "s", sender}};
  if (!signature.empty()) h.fields.push_back({kSignature, "g", signature});
  return h;
}

inline Header Signal(const std::string& sender, const std::string& path,
                     const std::string& interface, const std::string& member,
                     const std::string& signature, char endian = 'l') {
  Header h;
  h.endian = endian;
  h.type = 4;
  h.fields = {{kPath, "o", path},
              {kInterface, "s", interface},
              {kMember, "s", member},
              {kSender, "s", sender},
              {kSignature, "g", signature}};
  return h;
}

// An a{sv} of boolean properties.
inline std::string Flags(bool big, std::vector<std::pair<std::string, bool>> flags,
                         Bytes prefix = Bytes()) {
  Bytes b = prefix;
  b.big_ = big;
  b.U32(0);
  const size_t lengthAt = b.data.size() - 4;
  b.Align(8);
  const size_t start = b.data.size();
  for (const auto& [name, value] : flags) b.Align(8).String(name).Signature("b").U32(value);
  const auto length = static_cast<uint32_t>(b.data.size() - start);
  for (int i = 0; i < 4; ++i)
    b.data[lengthAt + i] = static_cast<char>(length >> (8 * (big ? 3 - i : i)));
  return b.data;
}

inline std::string Strings(bool big, std::vector<std::string> strings) {
  Bytes b(big);
  for (const auto& s : strings) b.String(s);
  return b.data;
}

}  // namespace dbus_test
