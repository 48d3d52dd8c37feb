/*
 * Every change funnels through Store, which emits `changed` only when the value really differs.
 */
#include "app/SelectionModel.h"

#include <algorithm>
#include <utility>

namespace kestrune {

void SelectionModel::Reset(std::uint32_t frames) {
    limit = frames;
    Store(TSelection{});
}

void SelectionModel::SetLimit(std::uint32_t frames) {
    limit = frames;
    // Re-clamped through Set, keeping `active`: with limit 100, Set(150, 20) stores {20, 100}.
    Set(selection.start, selection.end, selection.active);
}

void SelectionModel::Set(std::uint32_t start, std::uint32_t end, bool active) {
    if (start > end) std::swap(start, end);
    Store(TSelection{std::min(start, limit), std::min(end, limit), active});
}

void SelectionModel::SetActive(bool active) {
    Set(selection.start, selection.end, active);
}

void SelectionModel::SelectAll() {
    Store(TSelection{0, limit, true});
}

void SelectionModel::Store(TSelection next) {
    if (next == selection) return;
    selection = next;
    emit changed(selection);
}

}  // namespace kestrune
