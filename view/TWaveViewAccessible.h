#pragma once

// What a screen reader learns of the waveform: a graphic named by the window ("Waveform") whose
// value is the cursor's time and the selection ("Cursor 00:03.000, selected 00:01.000 to
// 00:04.000"). The view announces a new value after the user's own moves (keys, the pointer, a
// selection set by the window), at most once per AnnounceDelayMs, never for playback's ticks.
//
// Threads: UI thread only (Qt's accessibility runs there).

#include <QAccessibleWidget>

namespace kestrune {

class TWaveView;

class TWaveViewAccessible : public QAccessibleWidget {
  public:
    static constexpr int AnnounceDelayMs = 250;

    explicit TWaveViewAccessible(TWaveView* view);
    QString text(QAccessible::Text t) const override;

    // Makes Qt build this interface for every TWaveView (once per process; Qt's accessibility
    // cache owns the interfaces it builds).
    static void Install();
};

}  // namespace kestrune
