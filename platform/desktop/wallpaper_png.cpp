// PNG writing: the rows Up-filtered into one buffer, deflated with ISA-L's
// fastest level in pieces on several threads (each piece ends on a byte
// boundary with a sync flush, so the pieces join into one stream, as pigz
// does), and written as a single IDAT chunk. zlib only sums and checks.
#include "desktop/wallpaper_png.h"

#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/temp_file.h"

namespace kv::wallpaper {

namespace {

void PutBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// A chunk: length, type, its data in pieces, and the CRC of type and data.
bool WriteChunk(int fd, const char type[4], const std::vector<std::pair<const std::uint8_t*, std::size_t>>& parts) {
    std::size_t size = 0;
    for (const auto& [data, length] : parts) size += length;
    std::uint8_t head[8];
    PutBe32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    for (const auto& [data, length] : parts) crc = crc32_z(crc, data, length);
    std::uint8_t tail[4];
    PutBe32(tail, static_cast<std::uint32_t>(crc));
    if (!kv::temp::WriteAll(fd, head, 8)) return false;
    for (const auto& [data, length] : parts)
        if (!kv::temp::WriteAll(fd, data, length)) return false;
    return kv::temp::WriteAll(fd, tail, 4);
}

// One piece of the deflate stream: raw deflate, ended by a sync flush
// (byte-aligned, not final) unless it is the last.
struct Piece {
    const std::uint8_t* in = nullptr;
    std::size_t inSize = 0;
    bool last = false;
    std::unique_ptr<std::uint8_t[]> out;  // not zeroed first: the compressor fills what it uses
    std::size_t outSize = 0;
    uLong adler = 1;
    bool ok = false;
};

void Compress(Piece* piece) {
    // Level 1 finds the runs that flat colour and repeated tiles leave after
    // the Up filter, at several times the speed of zlib's fastest setting.
    auto stream = std::make_unique<isal_zstream>();
    std::unique_ptr<std::uint8_t[]> levelBuffer(new (std::nothrow) std::uint8_t[ISAL_DEF_LVL1_DEFAULT]);
    // Stored blocks are the worst case: five bytes of header each 64K.
    const std::size_t room = piece->inSize + piece->inSize / 8 + 1024;
    piece->out.reset(new (std::nothrow) std::uint8_t[room]);
    if (!levelBuffer || !piece->out) return;
    isal_deflate_init(stream.get());
    stream->level = 1;
    stream->level_buf = levelBuffer.get();
    stream->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    stream->gzip_flag = IGZIP_DEFLATE;
    stream->end_of_stream = piece->last ? 1 : 0;
    stream->flush = piece->last ? NO_FLUSH : SYNC_FLUSH;
    stream->next_in = const_cast<std::uint8_t*>(piece->in);
    stream->avail_in = static_cast<std::uint32_t>(piece->inSize);
    stream->next_out = piece->out.get();
    stream->avail_out = static_cast<std::uint32_t>(room);
    const int status = isal_deflate(stream.get());
    // Done once every byte is in and the stream ended (last piece) or is
    // back at a block boundary after the flush.
    const isal_zstate_state want = piece->last ? ZSTATE_END : ZSTATE_NEW_HDR;
    piece->ok = status == COMP_OK && stream->avail_in == 0 && stream->internal_state.state == want;
    piece->outSize = room - stream->avail_out;
    piece->adler = isal_adler32(1, piece->in, piece->inSize);
}

// A piece per quarter megabyte at most: a thread costs more than compressing less.
constexpr std::size_t kMinPiece = 256u << 10;
constexpr std::size_t kMaxPiece = 1u << 30;  // a piece's size must fit the compressor's 32 bits
constexpr unsigned kMaxThreads = 8;

}  // namespace

bool WritePngRows(int fd, int width, int height, const RgbRowSource& row) {
    if (width <= 0 || height <= 0) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // A chunk's length is 31 bits; a picture that large is not a desktop.
    if (rowBytes + 1 > (0x7FFFFFFFu - 1024) / static_cast<std::size_t>(height)) return false;
    const std::size_t filteredBytes = (rowBytes + 1) * static_cast<std::size_t>(height);
    std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[filteredBytes]);
    std::unique_ptr<std::uint8_t[]> previous(new (std::nothrow) std::uint8_t[rowBytes]());
    if (!filtered || !previous) return false;
    // Up: each byte less the byte above it, which turns repeated tiles and
    // flat colour into runs of zeros.
    std::uint8_t* out = filtered.get();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = row(y);
        *out++ = 2;
        const std::uint8_t* above = previous.get();
        for (std::size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] - above[i]);
        std::memcpy(previous.get(), in, rowBytes);
        out += rowBytes;
    }

    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    const std::size_t pieceSize = std::min(kMaxPiece, std::max(kMinPiece, (filteredBytes + threads - 1) / threads));
    std::vector<Piece> pieces((filteredBytes + pieceSize - 1) / pieceSize);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].in = filtered.get() + i * pieceSize;
        pieces[i].inSize = std::min(pieceSize, filteredBytes - i * pieceSize);
        pieces[i].last = i + 1 == pieces.size();
    }
    {
        std::vector<std::thread> workers;
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            try {
                workers.emplace_back(Compress, &pieces[i]);
            } catch (const std::system_error&) {
                Compress(&pieces[i]);  // no thread to be had: do it here
            }
        }
        Compress(&pieces[0]);
        for (std::thread& w : workers) w.join();
    }
    uLong adler = pieces[0].adler;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].ok) return false;
        if (i > 0) adler = adler32_combine(adler, pieces[i].adler, static_cast<z_off_t>(pieces[i].inSize));
    }

    // zlib's header (deflate, 32K window, fastest) and trailer round the pieces.
    static const std::uint8_t kZlibHeader[2] = {0x78, 0x01};
    std::uint8_t trailer[4];
    PutBe32(trailer, static_cast<std::uint32_t>(adler));
    std::vector<std::pair<const std::uint8_t*, std::size_t>> idat{{kZlibHeader, 2}};
    for (const Piece& p : pieces) idat.emplace_back(p.out.get(), p.outSize);
    idat.emplace_back(trailer, 4);
    std::size_t idatSize = 0;
    for (const auto& part : idat) idatSize += part.second;
    if (idatSize > 0x7FFFFFFFu) return false;

    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13];
    PutBe32(header, static_cast<std::uint32_t>(width));
    PutBe32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;   // bits a channel
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // not interlaced
    return kv::temp::WriteAll(fd, kSignature, sizeof kSignature) && WriteChunk(fd, "IHDR", {{header, sizeof header}}) &&
           WriteChunk(fd, "IDAT", idat) && WriteChunk(fd, "IEND", {});
}

}  // namespace kv::wallpaper
