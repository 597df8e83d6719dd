// The picture player: the QuickDraw state a picture's opcodes change, and
// the canvas they draw on.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cairo_canvas.h"
#include "pict_reader.h"

namespace img::pict {

class Picture {
public:
    Picture(Bytes data, std::size_t start, const Limits& limits) : r_(data, start), limits_(limits) {}
    Result<Image> decode();
    // The size and depth decode gives, from the header and frame, with the
    // opcodes walked but nothing drawn or unpacked: the depth is 24 unless
    // the picture turns out to be one bitmap covering its frame.
    Result<ImageInfo> measure();

private:
    Result<bool> play();
    void setColour(const Colour& c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
    Colour patternColour(const std::array<std::uint8_t, 8>& pat) const {
        int bits = 0;
        for (std::uint8_t b : pat) bits += __builtin_popcount(b);
        const double f = bits / 64.0;
        return {bk_.r + (fg_.r - bk_.r) * f, bk_.g + (fg_.g - bk_.g) * f, bk_.b + (fg_.b - bk_.b) * f};
    }
    double dx(double h) const { return (h - frame_.left) * scaleX_; }
    double dy(double v) const { return (v - frame_.top) * scaleY_; }
    void shapePath(int shape, const Rect& rc, int startAngle, int arcAngle);
    void drawShape(int verb, int shape, const Rect& rc, int startAngle = 0, int arcAngle = 0);
    void drawPolygon(int verb, const std::vector<std::pair<int, int>>& points);
    void line(int v0, int h0, int v1, int h1);
    void text(Bytes chars);
    bool readRegion(Rect* box);
    bool readPolygon(std::vector<std::pair<int, int>>& points);
    bool colourTable(std::array<Rgb, 256>& table);
    bool bitsOpcode(int opcode);
    bool pixelPattern(std::optional<Colour>* colour, std::array<std::uint8_t, 8>* old);
    Colour penColour() const { return pnPix_ ? *pnPix_ : patternColour(pnPat_); }
    Colour fillColour() const { return fillPix_ ? *fillPix_ : patternColour(fillPat_); }
    Colour eraseColour() const { return bkPix_ ? *bkPix_ : bk_; }
    bool skipByLength(int opcode);
    bool quickTime();

    Reader r_;
    const Limits& limits_;
    CairoCanvas canvas_;
    cairo_t* cr_ = nullptr;
    Rect frame_;
    double scaleX_ = 1, scaleY_ = 1;
    int version_ = 1;
    Colour fg_, bk_{1, 1, 1};
    std::array<std::uint8_t, 8> pnPat_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::array<std::uint8_t, 8> fillPat_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::array<std::uint8_t, 8> bkPat_{};
    // Colour and dither patterns are drawn as their average colour.
    std::optional<Colour> pnPix_, fillPix_, bkPix_;
    int penV_ = 1, penH_ = 1;
    int ovalV_ = 0, ovalH_ = 0;
    int penLocV_ = 0, penLocH_ = 0;
    int textV_ = 0, textH_ = 0;  // where the last text started
    int textSize_ = 12;
    int textFace_ = 0;
    std::string fontName_ = "serif";
    Rect lastRect_, lastRRect_, lastOval_, lastArc_;
    std::vector<std::pair<int, int>> lastPoly_;
    Rect lastRegion_;
    std::string error_;
    ErrorKind errorKind_ = ErrorKind::BadData;  // of error_
    int drawn_ = 0;                             // drawing operations seen
    std::optional<Image> soleBitmap_;
    // After a QuickTime image comes its stand-in for systems without
    // QuickTime (a bitmap, or "QuickTime and a ... decompressor are needed"
    // in text), which QuickTime clips away: once the image is drawn, nothing
    // is drawn until the clip is set again or the next QuickTime image.
    bool standIn_ = false;
    bool measure_ = false;
    int width_ = 0, height_ = 0;
    std::optional<ImageInfo> soleInfo_;  // measuring: the first drawing was a bitmap covering the frame
};

}  // namespace img::pict
