// Little-endian and big-endian byte builders for the metafiles the tests
// make from the formats' layouts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vectortest {

struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Bytes& le16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes& be16(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Bytes& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Bytes& raw(std::initializer_list<unsigned> v) { for (unsigned x : v) u8(x); return *this; }
    Bytes& append(const std::vector<std::uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    Bytes& zeros(std::size_t n) { b.insert(b.end(), n, 0); return *this; }
};

}  // namespace vectortest
