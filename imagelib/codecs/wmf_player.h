// The WMF player: the device context a metafile's records change, the
// object table, the mapping to device pixels and the Cairo drawing.
// Private to the WMF reader.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cairo_canvas.h"
#include "wmf_records.h"

namespace img::wmf {

// Pen styles: the low four bits of a pen's style word.
enum PenStyle : int {
    kPenSolid = 0,
    kPenDash = 1,
    kPenDot = 2,
    kPenDashDot = 3,
    kPenDashDotDot = 4,
    kPenNull = 5,
    kPenInsideFrame = 6,
};
// Brush styles, and the hatches of a hatched brush.
enum BrushStyle : int { kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2, kBrushPattern = 3, kBrushDibPattern = 5 };
enum HatchStyle : int {
    kHatchHorizontal = 0,
    kHatchVertical = 1,
    kHatchDownDiagonal = 2,
    kHatchUpDiagonal = 3,
    kHatchCross = 4,
    kHatchDiagonalCross = 5,
};

struct Pen {
    int style = kPenSolid;
    int width = 0;  // logical units; 0 is one pixel
    Colour colour;
};

struct Brush {
    int style = kBrushSolid;
    int hatch = 0;
    Colour colour{1, 1, 1};
    std::shared_ptr<Image> pattern;
};

struct Font {
    int height = 12;
    int escapement = 0;  // tenths of a degree, anticlockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    std::string face = "sans-serif";
};

enum class Kind { Free, Pen, Brush, Font, Region, Other };
struct Object {
    Kind kind = Kind::Free;
    Pen pen;
    Brush brush;
    Font font;
    Region region;
};

struct Point {
    double x = 0, y = 0;
};

struct DCState {
    Pen pen;
    Brush brush;
    Font font;
    Colour textColour;
    Colour bkColour{1, 1, 1};
    bool opaqueBk = true;
    bool winding = false;
    int textAlign = 0;
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    bool vpExtSet = false;
    Point current;
};

class Player {
public:
    Player(CairoCanvas& canvas, const Limits& limits, double scaleX, double scaleY, std::size_t objectCount)
        : canvas_(canvas), cr_(canvas.cr()), limits_(limits), baseX_(scaleX), baseY_(scaleY), objects_(objectCount) {}

    DCState& dc() { return dc_; }

    void play(std::uint16_t function, Params& p);

private:
    Point map(double x, double y) const {
        const double sx = dc_.vpExtSet ? dc_.vpExtX / dc_.winExtX : frameX_ / dc_.winExtX;
        const double sy = dc_.vpExtSet ? dc_.vpExtY / dc_.winExtY : frameY_ / dc_.winExtY;
        return {baseX_ * ((x - dc_.winOrgX) * sx + dc_.vpOrgX), baseY_ * ((y - dc_.winOrgY) * sy + dc_.vpOrgY)};
    }
    double scaleX() const { return std::fabs(map(1, 0).x - map(0, 0).x); }
    double scaleY() const { return std::fabs(map(0, 1).y - map(0, 0).y); }

public:
    void setFrame(double x, double y) {
        frameX_ = x;
        frameY_ = y;
    }

private:
    void addObject(const Object& object) {
        for (auto& slot : objects_) {
            if (slot.kind == Kind::Free) {
                slot = object;
                return;
            }
        }
        // A file that creates more objects than it declared still plays;
        // the extra ones are not selectable, as under Windows.
    }
    void setColour(const Colour& c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
    bool fillBrush(const Brush& brush);
    void fillPath();
    void strokePath();
    void fillAndStroke() {
        fillPath();
        strokePath();
        cairo_new_path(cr_);
    }
    void pathPolygon(Params& p, std::size_t first, std::size_t count, bool close);
    void pathEllipse(double l, double t, double r, double b);
    void arc(Params& p, int kind);
    void text(double x, double y, Bytes chars, const Params* dx, std::size_t dxFirst, std::uint16_t options,
              const std::optional<std::array<double, 4>>& box);
    void blit(std::uint32_t rop, Bytes dib, int sx, int sy, int sw, int sh, bool bottomUpSource, double x, double y,
              double w, double h);
    void blitImage(std::uint32_t rop, const Image& image, int sx, int sy, int sw, int sh, double x, double y, double w,
                   double h);
    void fillRegion(const Region& region, const Brush* brush, bool invert);
    void patBlt(std::uint32_t rop, double x, double y, double w, double h);
    void blitRecord(Params& p, bool dib, bool stretch);
    // A pattern blit whose height, width, y and x are the words from `first` on.
    void patBltFrom(Params& p, std::uint32_t rop, std::size_t first);

    CairoCanvas& canvas_;
    cairo_t* cr_;
    const Limits& limits_;
    double baseX_, baseY_;
    double frameX_ = 1, frameY_ = 1;
    std::vector<Object> objects_;
    DCState dc_;
    std::vector<DCState> saved_;
};

}  // namespace img::wmf
