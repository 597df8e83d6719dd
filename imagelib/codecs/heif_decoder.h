// HEIC/HEIF and AVIF reader through libheif (HEVC by libde265, AV1 by
// dav1d or aom): the primary image, its grid assembled and its irot, imir
// and clap transforms applied; 8-, 10- and 12-bit samples rounded to 8
// bits; alpha shown over black. The ICC profile (colr prof/rICC) is kept on
// the image, not applied.
#pragma once

#include "core/image.h"

namespace img {

// The ftyp brands: AVIF (avif, avis) and HEIF (heic, mif1, ...).
bool sniffAvif(Bytes data);
bool sniffHeif(Bytes data);
Result<ImageInfo> probeHeif(Bytes data, const Limits& limits);
Result<Image> decodeHeif(Bytes data, const Limits& limits);

}  // namespace img
