#include "jpeg_huffman.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpegint.h>

namespace img::jpeg {

namespace {

struct Counter {
    SymbolCounts* counts = nullptr;
    int lastDc[MAX_COMPS_IN_SCAN]{};
    unsigned restartsToGo = 0;
};

// Where the k-th coefficient in zigzag order sits in a block stored row by
// row: the anti-diagonals walked alternately up and down.
constexpr std::array<std::uint8_t, DCTSIZE2> kZigzag = [] {
    std::array<std::uint8_t, DCTSIZE2> order{};
    int k = 0;
    for (int d = 0; d < 2 * DCTSIZE - 1; ++d)
        for (int i = 0; i <= d; ++i) {
            const int row = d % 2 ? i : d - i;
            const int column = d - row;
            if (row < DCTSIZE && column < DCTSIZE)
                order[static_cast<std::size_t>(k++)] = static_cast<std::uint8_t>(row * DCTSIZE + column);
        }
    return order;
}();
static_assert(kZigzag[2] == 8 && kZigzag[3] == 16 && kZigzag[5] == 2 && kZigzag[63] == 63);

// The size category of a coefficient: the bits its magnitude needs.
int category(int value) { return std::bit_width(static_cast<unsigned>(std::abs(value))); }

boolean countMcu(j_compress_ptr cinfo, JBLOCKROW* blocks) {
    Counter& c = *static_cast<Counter*>(cinfo->client_data);
    if (cinfo->restart_interval) {
        if (c.restartsToGo == 0) {
            std::fill(std::begin(c.lastDc), std::end(c.lastDc), 0);
            c.restartsToGo = cinfo->restart_interval;
        }
        --c.restartsToGo;
    }
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
        const int scanIndex = cinfo->MCU_membership[b];
        const jpeg_component_info* component = cinfo->cur_comp_info[scanIndex];
        const JCOEF* block = blocks[b][0];
        ++c.counts->dc[component->dc_tbl_no][category(block[0] - c.lastDc[scanIndex])];
        c.lastDc[scanIndex] = block[0];
        auto& ac = c.counts->ac[component->ac_tbl_no];
        // Which coefficients in zigzag order are not zero, as bits; most are
        // zero, and walking the set bits spares a branch for each of them.
        std::uint64_t nonzero = 0;
        for (int k = 1; k < DCTSIZE2; ++k)
            nonzero |= static_cast<std::uint64_t>(block[kZigzag[static_cast<std::size_t>(k)]] != 0) << k;
        int last = 0;  // zigzag index of the last coefficient coded
        while (nonzero) {
            const int k = std::countr_zero(nonzero);
            nonzero &= nonzero - 1;
            int run = k - last - 1;
            for (; run > 15; run -= 16) ++ac[0xF0];
            ++ac[(run << 4) + category(block[kZigzag[static_cast<std::size_t>(k)]])];
            last = k;
        }
        if (last < DCTSIZE2 - 1) ++ac[0];  // end of block
    }
    return TRUE;
}

void writeNothing(j_compress_ptr) {}

}  // namespace

void SymbolCounts::add(const SymbolCounts& other) {
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 256; ++s) {
            dc[t][s] += other.dc[t][s];
            ac[t][s] += other.ac[t][s];
        }
}

void countInsteadOfWriting(jpeg_compress_struct& cinfo, SymbolCounts& counts) {
    // The counter's state comes from the writer's pool, freed with it.
    auto* counter = static_cast<Counter*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, sizeof(Counter)));
    new (counter) Counter{};
    counter->counts = &counts;
    counter->restartsToGo = cinfo.restart_interval;
    cinfo.client_data = counter;
    cinfo.entropy->encode_mcu = countMcu;
    cinfo.entropy->finish_pass = writeNothing;
}

bool Table::empty() const {
    return std::all_of(bits.begin(), bits.end(), [](std::uint8_t n) { return n == 0; });
}

Table optimalTable(const std::array<long, 256>& counts) {
    // Symbol 256 stands for the code of all ones, which a table must not
    // use: it takes a place in the tree and is dropped at the end.
    constexpr int kSymbols = 257;
    long freq[kSymbols];
    std::copy(counts.begin(), counts.end(), freq);
    Table table;
    if (std::all_of(counts.begin(), counts.end(), [](long n) { return n == 0; })) return table;
    freq[256] = 1;
    int length[kSymbols]{};
    int next[kSymbols];  // the symbols of one subtree, chained
    std::fill(std::begin(next), std::end(next), -1);
    for (;;) {
        // The two least frequent subtrees (the higher symbol among equals).
        int a = -1, b = -1;
        for (int i = 0; i < kSymbols; ++i)
            if (freq[i] && (a < 0 || freq[i] <= freq[a])) a = i;
        for (int i = 0; i < kSymbols; ++i)
            if (freq[i] && i != a && (b < 0 || freq[i] <= freq[b])) b = i;
        if (b < 0) break;
        freq[a] += freq[b];
        freq[b] = 0;
        // Every symbol under both gets one bit longer; b's chain joins a's.
        for (int i = a;; i = next[i]) {
            ++length[i];
            if (next[i] < 0) {
                next[i] = b;
                break;
            }
        }
        for (int i = b; i >= 0; i = next[i]) ++length[i];
    }
    int bits[kSymbols + 1]{};
    for (int i = 0; i < kSymbols; ++i)
        if (length[i]) ++bits[length[i]];
    // Codes longer than 16 bits: a pair of the longest is replaced by one
    // code a bit shorter and a shorter code is split in two.
    for (int n = kSymbols; n > 16; --n)
        while (bits[n] > 0) {
            int j = n - 2;
            while (bits[j] == 0) --j;
            bits[n] -= 2;
            bits[n - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    int longest = 16;
    while (bits[longest] == 0) --longest;
    --bits[longest];  // the reserved code
    for (int n = 1; n <= 16; ++n) table.bits[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(bits[n]);
    // The symbols by code length, the lower symbol first among equals.
    std::size_t k = 0;
    for (int n = 1; n <= kSymbols; ++n)
        for (int i = 0; i < 256; ++i)
            if (length[i] == n) table.values[k++] = static_cast<std::uint8_t>(i);
    return table;
}

void useTable(jpeg_compress_struct& cinfo, JHUFF_TBL*& slot, const Table& table) {
    if (!slot) slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&cinfo));
    std::memcpy(slot->bits, table.bits.data(), sizeof slot->bits);
    std::memcpy(slot->huffval, table.values.data(), sizeof slot->huffval);
    slot->sent_table = FALSE;
}

}  // namespace img::jpeg
