// A TIFF in memory for libtiff, shared by the TIFF reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

namespace img::tiff {

// A TIFF in memory: reading walks data, writing grows out.
struct MemoryStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t>* out = nullptr;
    std::size_t position = 0;
    std::string error;  // libtiff's first error message on this handle
};

// Opens the stream with libtiff, its errors captured in stream.error and
// its warnings dropped. mode is "rm" or "w".
TIFF* open(MemoryStream& stream, const char* mode);

}  // namespace img::tiff
