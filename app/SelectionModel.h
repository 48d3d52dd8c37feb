#pragma once

// The window's selection, in frames of the document: the one place that holds it. The view, the
// Start/End fields, the " Selected" box and the selected-length label all show it; typed text is
// converted to frames once, when it is applied, never read back from a label or a field.
//
// The range is half-open, [start, end), ordered and inside [0, limit], where the limit is the
// document's length in frames (0 with no document). `active` says whether it is a selection at
// all: an inactive range keeps its bounds (the box switches the selection off and on again).
//
// Threads: UI thread only.

#include <QObject>
#include <cstdint>

namespace kestrune {

struct TSelection {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool active = false;
    std::uint32_t length() const noexcept { return end - start; }
    friend bool operator==(const TSelection&, const TSelection&) = default;
};

class SelectionModel : public QObject {
    Q_OBJECT

  public:
    explicit SelectionModel(QObject* parent = nullptr) : QObject(parent) {}

    const TSelection& Selection() const noexcept { return selection; }
    bool Active() const noexcept { return selection.active; }
    std::uint32_t Limit() const noexcept { return limit; }

    // The document's length: a new document (or none) starts with no selection; a length that
    // changes under it (an edit, an undo) clamps the bounds.
    void Reset(std::uint32_t frames);
    void SetLimit(std::uint32_t frames);
    // Any bounds: they are ordered and clamped to the limit.
    void Set(std::uint32_t start, std::uint32_t end, bool active);
    void SetActive(bool active);
    // [0, limit), active.
    void SelectAll();

  signals:
    // After every change of the range or of `active` (not when a call changes nothing).
    void changed(const TSelection& selection);

  private:
    void Store(TSelection next);

    TSelection selection;
    std::uint32_t limit = 0;
};

}  // namespace kestrune
