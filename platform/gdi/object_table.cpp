// The tables behind GDI handles. Handles count up and are never reused, so a
// handle that was deleted stays dead instead of naming a newer object; they
// start above the small integers that stand for system-colour brushes.
#include <unordered_map>

#include "gdi_objects.h"

namespace kv::gdi {
namespace {

std::uintptr_t nextHandle = 0x10000;

std::unordered_map<std::uintptr_t, Object>& Objects() {
    static std::unordered_map<std::uintptr_t, Object> table;
    return table;
}
std::unordered_map<std::uintptr_t, std::unique_ptr<DeviceContext>>& Contexts() {
    static std::unordered_map<std::uintptr_t, std::unique_ptr<DeviceContext>> table;
    return table;
}

}  // namespace

HGDIOBJ AddObject(Object object) {
    const std::uintptr_t id = nextHandle++;
    Objects().emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

Object* FindObject(HGDIOBJ handle) {
    auto found = Objects().find(reinterpret_cast<std::uintptr_t>(handle));
    return found == Objects().end() ? nullptr : &found->second;
}

BitmapObject* FindBitmap(HGDIOBJ handle) {
    Object* object = FindObject(handle);
    return object && object->kind == ObjectKind::Bitmap ? &object->bitmap : nullptr;
}

HGDIOBJ StockBitmap() {
    static HGDIOBJ stock = [] {
        Object object{ObjectKind::Bitmap, {}, {}, {}};
        object.bitmap.width = 1;
        object.bitmap.height = 1;
        object.bitmap.bitsPixel = 1;
        object.bitmap.stride = 4;
        object.bitmap.bits.assign(4, 0);
        object.bitmap.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        object.bitmap.stock = true;
        return AddObject(std::move(object));
    }();
    return stock;
}

bool RemoveObject(HGDIOBJ handle) { return Objects().erase(reinterpret_cast<std::uintptr_t>(handle)) == 1; }

HDC AddDC(std::unique_ptr<DeviceContext> dc) {
    const std::uintptr_t id = nextHandle++;
    Contexts().emplace(id, std::move(dc));
    return reinterpret_cast<HDC>(id);
}

DeviceContext* FindDC(HDC hdc) {
    auto found = Contexts().find(reinterpret_cast<std::uintptr_t>(hdc));
    return found == Contexts().end() ? nullptr : found->second.get();
}

bool RemoveDC(HDC hdc) { return Contexts().erase(reinterpret_cast<std::uintptr_t>(hdc)) == 1; }

}  // namespace kv::gdi
