// A menu as the journal lists it: flattened, each popup's items after the
// popup. USER writes it for its own menu events; the script runner for the
// menus it reports.
#pragma once

#include <vector>

#include "base/journal.h"

namespace kv::model {

struct MenuItemView;

journal::Value JournalMenuItems(const std::vector<MenuItemView>& items);

}  // namespace kv::model
