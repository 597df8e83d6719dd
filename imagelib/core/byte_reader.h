// A bounds-checked reader over a span of bytes, in the byte order of the
// format: little-endian for WMF and WPG, big-endian for PICT. A read that
// does not fit yields 0 and marks the reader failed, so a parser reads a
// whole structure and looks at ok() once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image.h"

namespace img {

enum class ByteOrder { Little, Big };

template <ByteOrder order>
class ByteReader {
public:
    explicit ByteReader(Bytes data, std::size_t pos = 0) : data_(data), pos_(pos) {}

    Bytes data() const { return data_; }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool has(std::uint64_t n) const { return left() >= n; }
    bool ok() const { return ok_; }
    // For a parser that finds the data wrong although it was there.
    void fault() { ok_ = false; }

    // Sequential reads. One that does not fit also moves to the end, so
    // that every later read fails too.
    std::uint8_t u8() {
        if (!has(1)) return bad();
        return data_[pos_++];
    }
    // A two's complement byte, as an int.
    int s8() {
        const int v = u8();
        return v < 0x80 ? v : v - 0x100;
    }
    std::uint16_t u16() {
        if (!has(2)) return bad();
        const std::uint16_t v = load16(data_.data() + pos_);
        pos_ += 2;
        return v;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        if (!has(4)) return bad();
        const std::uint32_t v = load32(data_.data() + pos_);
        pos_ += 4;
        return v;
    }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    void skip(std::uint64_t n) {
        if (!has(n))
            bad();
        else
            pos_ += static_cast<std::size_t>(n);
    }
    Bytes take(std::uint64_t n) {
        if (!has(n)) {
            bad();
            return {};
        }
        Bytes b = data_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return b;
    }
    // To the next even offset, as PICT's opcodes lie.
    void align() {
        if (pos_ & 1) skip(1);
    }

    // A read at an offset from the start, the position left alone; past
    // the end it yields 0 and marks the reader failed.
    std::uint16_t u16At(std::size_t offset) {
        if (offset > data_.size() || data_.size() - offset < 2) {
            ok_ = false;
            return 0;
        }
        return load16(data_.data() + offset);
    }

    static std::uint16_t load16(const std::uint8_t* p) {
        if constexpr (order == ByteOrder::Little)
            return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        else
            return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    static std::uint32_t load32(const std::uint8_t* p) {
        if constexpr (order == ByteOrder::Little)
            return std::uint32_t{load16(p)} | (std::uint32_t{load16(p + 2)} << 16);
        else
            return (std::uint32_t{load16(p)} << 16) | load16(p + 2);
    }

private:
    std::uint8_t bad() {
        ok_ = false;
        pos_ = data_.size();
        return 0;
    }

    Bytes data_;
    std::size_t pos_;
    bool ok_ = true;
};

using LittleEndianReader = ByteReader<ByteOrder::Little>;
using BigEndianReader = ByteReader<ByteOrder::Big>;

}  // namespace img
