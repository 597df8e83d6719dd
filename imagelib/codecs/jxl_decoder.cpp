/*
 * Decodes JPEG XL data into a 24-bit image, or reads only its size, by driving libjxl as a loop of
 * events. Probe and decode share that loop and so apply the same limits; the probe stops at the
 * basic info. In a decode each event prepares the next: the basic info fixes the channel count,
 * the colour step saves any ICC profile, and the buffer request allocates the image and gives the
 * decoder somewhere to write. Pictures with alpha take a detour through an RGBA copy that is
 * blended over black at the end.
 */
#include "jxl_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include "codecs/rgba_rows.h"

namespace img {

namespace {

// These let unique_ptr own libjxl's C handles, so that the many early returns in run release them.
struct DecoderDeleter {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDeleter {
    void operator()(void* r) const { JxlResizableParallelRunnerDestroy(r); }
};

// The size as shown: orientations 5-8 turn the picture a quarter.
void upright(const JxlBasicInfo& info, int& width, int& height) {
    width = static_cast<int>(info.xsize);
    height = static_cast<int>(info.ysize);
    // With orientation 6 a stored 4000 by 3000 picture is 3000 by 4000 here. This has to agree
    // with the turned pixels the decoder delivers, or the rows would be allocated with the wrong
    // width.
    if (info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(width, height);
}

// False also when the file's colours cannot be expressed as an encoded profile; the caller then
// asks for an ICC profile instead.
bool isSrgb(JxlDecoder* decoder, const JxlPixelFormat& format) {
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) !=
        JXL_DEC_SUCCESS)
        return false;
    // Primaries mean nothing for grey, so they are compared for RGB only.
    const bool colourOk = encoding.color_space == JXL_COLOR_SPACE_GRAY ||
                          (encoding.color_space == JXL_COLOR_SPACE_RGB && encoding.primaries == JXL_PRIMARIES_SRGB);
    return colourOk && encoding.white_point == JXL_WHITE_POINT_D65 &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// Runs the decoder to the end of the first frame (or to the basic info
// alone for a probe).
Result<Image> run(Bytes data, const Limits& limits, bool headerOnly, ImageInfo* info) {
    std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
    if (!decoder) return fail("jxl: out of memory");
    JxlDecoder* d = decoder.get();
    // The runner is set before the first input; its threads once the size is known.
    std::unique_ptr<void, RunnerDeleter> runner;
    if (!headerOnly) {
        runner.reset(JxlResizableParallelRunnerCreate(nullptr));
        // Without a runner the decode still works, on the calling thread, so a failure here is not
        // an error.
        if (runner && JxlDecoderSetParallelRunner(d, JxlResizableParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
            runner.reset();
    }
    const int events = JXL_DEC_BASIC_INFO | (headerOnly ? 0 : JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    if (JxlDecoderSubscribeEvents(d, events) != JXL_DEC_SUCCESS) return fail("jxl: the decoder refused its setup");
    // The library turns the pixels itself, which is why the sizes below go through upright.
    JxlDecoderSetKeepOrientation(d, JXL_FALSE);
    // Asks for colours not multiplied by alpha, as the blending over the background is done here
    // afterwards.
    JxlDecoderSetUnpremultiplyAlpha(d, JXL_TRUE);
    if (JxlDecoderSetInput(d, data.data(), data.size()) != JXL_DEC_SUCCESS) return fail("jxl: cannot take the data");
    // The whole file has been handed over; closing the input lets the decoder tell a file that has
    // ended from one with more to come.
    JxlDecoderCloseInput(d);

    JxlBasicInfo basic{};
    // Three channels even for grey pictures, and an alignment of 0 so that rows follow each other
    // without padding. The channel count is settled at the basic info event.
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    Image image;
    std::vector<std::uint8_t> rgbaFrame;
    // Set once the decoder has a buffer to write to, not when the pixels are complete.
    bool haveImage = false;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(d);
        switch (status) {
        case JXL_DEC_ERROR: return fail("jxl: the codestream is corrupt");
        case JXL_DEC_NEED_MORE_INPUT:
            // Flushing makes the decoder write out what it has so far, which is possible only
            // after a buffer was set. A file cut before that point is an error.
            if (haveImage && JxlDecoderFlushImage(d) == JXL_DEC_SUCCESS) {
                // The file ends inside the picture: show what decoded.
                if (!rgbaFrame.empty())
                    for (int y = 0; y < image.height; ++y)
                        rgba::overBackground(rgbaFrame.data() + static_cast<std::size_t>(y) * image.width * 4,
                                             image.row(y), image.width, Rgb{});
                return image;
            }
            return fail("jxl: the file ends early");
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(d, &basic) != JXL_DEC_SUCCESS) return fail("jxl: cannot read the header");
            int width = 0, height = 0;
            upright(basic, width, height);
            std::string why;
            // Checked before any pixel memory is allocated, for the probe as well as the decode.
            if (!withinLimits(limits, width, height, &why, "jxl")) return fail(why);
            // The probe ends here; the empty image only signals success and probeJxl drops it.
            if (headerOnly) {
                *info = ImageInfo{width, height, 24};
                return image;
            }
            format.num_channels = basic.alpha_bits > 0 ? 4 : 3;
            // hardware_concurrency may return 0 when the count is unknown, hence at least 1. The
            // library's suggestion for this size is then capped: 12 suggested on 8 processors
            // gives 8.
            const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
            if (runner)
                JxlResizableParallelRunnerSetThreads(
                    runner.get(), std::min(threads, static_cast<std::size_t>(JxlResizableParallelRunnerSuggestThreads(
                                                        basic.xsize, basic.ysize))));
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            if (isSrgb(d, format)) break;
            std::size_t size = 0;
            // A profile that is empty or of 64 MiB and more is passed over, and the picture is
            // decoded without one.
            if (JxlDecoderGetICCProfileSize(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
                size > 0 && size < (64u << 20)) {
                image.iccProfile.resize(size);
                if (JxlDecoderGetColorAsICCProfile(d, &format, JXL_COLOR_PROFILE_TARGET_DATA, image.iccProfile.data(),
                                                   size) != JXL_DEC_SUCCESS)
                    image.iccProfile.clear();
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            int width = 0, height = 0;
            upright(basic, width, height);
            // The profile arrived before the pixels, and image is about to be replaced by the
            // allocated one, so it is set aside and put back.
            std::vector<std::uint8_t> icc = std::move(image.iccProfile);
            auto allocated = allocate(width, height, 24, "jxl");
            if (!allocated) return allocated.error();
            image = std::move(allocated.value());
            image.iccProfile = std::move(icc);
            std::size_t size = 0;
            // For 100 by 50 pixels this is 15000 bytes in RGB and 20000 in RGBA.
            if (JxlDecoderImageOutBufferSize(d, &format, &size) != JXL_DEC_SUCCESS)
                return fail("jxl: cannot size the picture");
            void* target = image.pixels.data();
            if (format.num_channels == 4) {
                // Alpha goes through one RGBA copy of the picture.
                try {
                    rgbaFrame.resize(size);
                } catch (const std::bad_alloc&) {
                    return fail("jxl: out of memory");
                }
                target = rgbaFrame.data();
            } else if (size != image.pixels.size()) {
                return fail("jxl: the picture's size does not match its header");
            }
            // The decoder keeps this pointer until the frame is done, so neither image.pixels nor
            // rgbaFrame may be resized or replaced from here on.
            if (JxlDecoderSetImageOutBuffer(d, &format, target, size) != JXL_DEC_SUCCESS)
                return fail("jxl: the decoder refused the picture's buffer");
            haveImage = true;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
        case JXL_DEC_SUCCESS:
            // The decoder can finish without ever having asked for a buffer.
            if (!haveImage) return fail("jxl: the file holds no picture");
            // rgbaFrame is filled only for pictures with alpha; the others are already in place.
            if (!rgbaFrame.empty())
                for (int y = 0; y < image.height; ++y)
                    rgba::overBackground(rgbaFrame.data() + static_cast<std::size_t>(y) * image.width * 4, image.row(y),
                                         image.width, Rgb{});
            // The first frame is the picture; later frames are not read.
            return image;
        default: break;
        }
    }
}

}  // namespace

bool sniffJxl(Bytes data) {
    static constexpr std::uint8_t kContainer[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    // A bare codestream is known by two bytes, so this test comes before the container's, which
    // needs twelve.
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x0A) return true;
    return data.size() >= 12 && std::memcmp(data.data(), kContainer, 12) == 0;
}

Result<ImageInfo> probeJxl(Bytes data, const Limits& limits) {
    if (!sniffJxl(data)) return fail("jxl: not a JPEG XL file");
    ImageInfo info;
    // run fills info before it returns success, so info is read only after the check below.
    auto ran = run(data, limits, true, &info);
    if (!ran) return ran.error();
    return info;
}

Result<Image> decodeJxl(Bytes data, const Limits& limits) {
    if (!sniffJxl(data)) return fail("jxl: not a JPEG XL file");
    // The null is never written through, because run touches info only when headerOnly is true.
    return run(data, limits, false, nullptr);
}

}  // namespace img
