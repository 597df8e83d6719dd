// Huffman tables made to fit a picture: libjpeg's writer counts the symbols
// of the whole picture itself, but a picture written in bands needs counts
// taken from every band, summed, and one set of tables made from the sum.
#pragma once

#include <array>
#include <cstdint>

#include <cstdio>
#include <jpeglib.h>

namespace img::jpeg {

// How often each symbol of a baseline scan occurs, per table (0: luminance,
// 1: chrominance).
struct SymbolCounts {
    std::array<std::array<long, 256>, 2> dc{}, ac{};
    void add(const SymbolCounts& other);
};

// From just after jpeg_start_compress, the writer counts each MCU's symbols
// into counts (restart intervals kept as the writer would) and writes no
// scan data. counts must outlive the writer's pass.
void countInsteadOfWriting(jpeg_compress_struct& cinfo, SymbolCounts& counts);

struct Table {
    std::array<std::uint8_t, 17> bits{};  // bits[n]: codes of n bits
    std::array<std::uint8_t, 256> values{};
    bool empty() const;
};

// The table of shortest total length for those counts, no code longer than
// 16 bits and no code of all ones; an empty table when nothing occurs.
Table optimalTable(const std::array<long, 256>& counts);

// Puts the table in place of the writer's, to be written with the file.
void useTable(jpeg_compress_struct& cinfo, JHUFF_TBL*& slot, const Table& table);

}  // namespace img::jpeg
