// Little-endian and big-endian byte builders for the metafiles the tests
// make from the formats' layouts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vectortest {

struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& u8(unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& le16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes& be16(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Bytes& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Bytes& raw(std::initializer_list<unsigned> v) {
        for (unsigned x : v) u8(x);
        return *this;
    }
    Bytes& append(const std::vector<std::uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

}  // namespace vectortest

namespace vectortest {

// A WMF record: its size in words, the function, the parameter words.
inline std::vector<std::uint8_t> wmfRecord(unsigned function, std::initializer_list<int> words) {
    Bytes r;
    r.le32(static_cast<std::uint32_t>(3 + words.size())).le16(function);
    for (int w : words) r.le16(static_cast<unsigned>(w) & 0xFFFF);
    return r.b;
}

// A placeable metafile from (0, 0) to (right, bottom) at inch units an
// inch, of the given records and room for four objects.
inline std::vector<std::uint8_t> placeableWmf(int right, int bottom, int inch,
                                              const std::vector<std::vector<std::uint8_t>>& records) {
    Bytes body;
    for (const auto& r : records) body.append(r);
    body.le32(3).le16(0);
    Bytes f;
    f.le32(0x9AC6CDD7).le16(0).le16(0).le16(0).le16(right).le16(bottom).le16(inch).le32(0);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 20; i += 2) sum ^= f.b[i] | (f.b[i + 1] << 8);
    f.le16(sum);
    f.le16(1).le16(9).le16(0x0300).le32(static_cast<std::uint32_t>(9 + body.b.size() / 2)).le16(4).le32(64).le16(0);
    f.append(body.b);
    return f.b;
}

}  // namespace vectortest
