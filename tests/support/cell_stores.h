// Puts the renderer back on its widest cell stores when a test that picked
// other ones ends, however it ends.
#pragma once

#include "ui/rendering.h"

namespace tilvero {

struct CellStoresGuard {
    CellStoresGuard() = default;
    CellStoresGuard(const CellStoresGuard&) = delete;
    CellStoresGuard& operator=(const CellStoresGuard&) = delete;
    ~CellStoresGuard() { setCellStores(CellStores::Widest); }
};

}  // namespace tilvero
