#pragma once

// TWaveView: the waveform control in the middle of the main window. It shows the attached
// document's audio with a time (or frame) ruler, the selection and the cursor; it holds the
// visible range and the zoom, turns pointer and key input into selection, cursor and playback,
// and owns the player.
//
// Positions are frames of the attached document (unsigned 32-bit); pixel columns are signed and
// counted from the left edge. Ranges are half-open: [start, end) covers frames start … end − 1.
//
// Threads: UI thread only. Every method, every Qt event handler and the player's two callbacks
// (delivered through the UiQueue) run there. The view reads the document only while it is ready
// and idle (Ready and not Busy), through TWaveSource, which takes the document's store lock for
// each read and never keeps it.
//
// Drawing keeps three ARGB32 layers: baseLayer (background, rulers, level scale, waveform),
// selectionLayer (baseLayer with the selection tinted) and compositeLayer (selectionLayer with
// the cursor mark), which paintEvent copies to the screen. The layers hold device pixels: at a
// device pixel ratio r (2 on a HiDPI screen) each is r × width by r × height, carries r as its
// QImage::devicePixelRatio, and the waveform is drawn one device column at a time. Everything
// else the view works out stays in logical pixels — frames per pixel, the cursor's column, the
// rulers' ticks, the pointer's edge zones, the scroll steps, the lanes — and a logical pixel
// covers device pixels [DevicePx(x), DevicePx(x + 1)) (view/ViewGeometry.h).

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/DirectSoundTypes.h"
#include "playback/TPlayer.h"
#include "view/IConfirm.h"

namespace kestrune {

class TWaveSource;
class TWaveView;
class Twavefile;
class UiQueue;

// Raised when a pointer gesture ends, at a press that drops the selection, and after a double
// click. start/stop: frames, [start, stop); startms/stopms: the same in milliseconds.
using TSelectEvent =
    std::function<void(TWaveView& Sender, std::uint32_t start, std::uint32_t stop,
                       std::uint32_t startms, std::uint32_t stopms, bool selected)>;
// Raised whenever the cursor is set through the view: position in frames, positions in ms.
using TCursorEvent =
    std::function<void(TWaveView& Sender, std::uint32_t position, std::uint32_t positions)>;

// What a horizontal scroll bar over the view shows, in frames: positions 0 … maximum (the first
// visible frame), a page of the visible span, and the steps of an arrow click and of a click in
// the trough.
struct TScrollRange {
    std::uint32_t maximum = 0;
    std::uint32_t page = 0;
    std::uint32_t singleStep = 1;
    std::uint32_t largeStep = 1;
    std::uint32_t position = 0;
    friend bool operator==(const TScrollRange&, const TScrollRange&) = default;
};
// Raised whenever the visible range, the zoom or the document's length change the scroll range.
using TRangeEvent = std::function<void(const TScrollRange& range)>;

// The view's colours, each 0x00BBGGRR. The window overwrites backColor, waveColor and
// scaleColor from its settings at start-up; backColor is kept for it but not drawn.
struct TViewColors {
    std::uint32_t waveColor = 0xABF01C;
    std::uint32_t scaleColor = 0xDCDCDC;
    std::uint32_t backColor = 0;
    std::uint32_t cursorColor = 0x0000FF;
    std::uint32_t selectionColor = 0x00FFFF;
    std::uint32_t textColor = 0;
    std::uint32_t gridColor = 0;
    std::uint32_t fullScaleColor = 0x9F876F;
    std::uint32_t centreLineColor = 0x17178C;
    std::uint32_t laneSeparatorColor = 0xFFFFFF;
};

class TWaveView : public QWidget {
    Q_OBJECT

  public:
    // The view handles at most this many channels (documents have one or two).
    static constexpr int MaxChannels = 8;

    // Creates the player on `ui` (its notifications arrive through that queue) and initialises
    // it; a machine without a sound device leaves the player without one and the view works on
    // silently. The control starts 698 × 250 pixels.
    explicit TWaveView(UiQueue& ui, QWidget* parent = nullptr);
    // Silences the player's status callback first, so no event reaches the window while the
    // view goes, then shuts the player down.
    ~TWaveView() override;
    TWaveView(const TWaveView&) = delete;
    TWaveView& operator=(const TWaveView&) = delete;

    // --- Collaborators, assigned by the window right after creation (not owned). ---
    Twavefile* document = nullptr;

    // --- Display options ---
    // Ruler labels: minutes:seconds.milliseconds (true) or frame numbers (false). Repaint after
    // changing it.
    bool timeRulerMs = true;
    // The picture shown centred in the empty state (no document ready); null shows the grid. It
    // is shown at its own size (width / devicePixelRatio logical pixels), or smaller, keeping
    // its shape, where the waveform area is smaller: give it a devicePixelRatio of 2 or more to
    // stay sharp on HiDPI screens.
    QImage Background;
    // The fill behind Background, 0x00BBGGRR.
    std::uint32_t Backgroundcolor = 0;
    TViewColors colors;

    // --- Events (each optional) ---
    TSelectEvent OnSelect;
    TCursorEvent OnCursor;
    TPlayStatus OnPlayStatus;  // true while playback runs
    TRangeEvent OnRange;       // the scroll bar's range; the view never holds a scroll bar

    // --- Operations (UI thread). Those marked "ready" do nothing unless the document is ready
    // and idle. ---

    // Resets range [0, Frames), selection and cursor for a freshly loaded document, raises
    // OnRange and OnCursor(0, 0) and repaints.
    void AttachDocument(Twavefile& doc);
    // Stops playback, closes the document (deleting its working files, whatever its changes:
    // the window asks about them first) and shows the empty state. Nothing while it is busy;
    // returns whether the document is closed.
    bool CloseDocument();
    // (ready) Plays the active selection, or from the cursor to the end.
    void Play();
    // (ready) Plays frames [start, start + frames), clamped to the document, through the same
    // path as Play (the cursor follows it; OnPlayStatus reports it). The selection is unchanged.
    void PlayRange(std::uint32_t start, std::uint32_t frames);
    // Stops playback and releases the player's buffer.
    void Stop();
    // Stores the selection [start, stop) and its active flag and repaints; no event. The bounds
    // are ordered, and clamped to the length of a ready document.
    void SetSelection(std::uint32_t start, std::uint32_t stop, bool selected);
    // As SetSelection, with the bounds in milliseconds.
    void SetSelectionMs(std::uint32_t startMs, std::uint32_t stopMs, bool selected);
    // Moves the cursor to `frame`, moves its mark and raises OnCursor.
    void SetCursorFrame(std::uint32_t frame);
    // Conversions at the document's sample rate, through single precision (0 without one).
    std::uint32_t FramesToMs(std::uint32_t frames) const;
    std::uint32_t MsToFrames(std::uint32_t ms) const;
    // The 16-bit PCM format record for the player.
    static TWaveFormatEx MakeWaveFormat(std::uint32_t rate, std::uint16_t channels,
                                        std::uint16_t bits);
    // (ready) Zoom around the cursor: in by 1.5 (not below 11 frames), out by 1.5 (not beyond
    // the document), or the whole document. They raise OnRange and repaint.
    void ZoomIn();
    void ZoomOut();
    void ZoomFull();
    // (ready) Zoom in (`in`) or out by one step keeping the frame under pixel column `x` where
    // it is (the wheel's zoom).
    void ZoomAt(bool in, int x);
    // (ready) Scrolls so that [start, end) is in view when it fits the visible span (its start
    // otherwise); nothing when it is already visible. Raises OnRange.
    void ShowFrames(std::uint32_t start, std::uint32_t end);
    // (ready) Shows the visible span from frame `first` on (clamped so that it stays inside the
    // document) and repaints; the window calls it when its scroll bar moves. No OnRange.
    void ScrollTo(std::uint32_t first);
    // The scroll range for the present state (what OnRange last reported).
    TScrollRange ScrollRange() const;
    // (ready) Shows frames [first, last) (clamped to the document), raises OnRange and
    // repaints.
    void SetRange(std::uint32_t first, std::uint32_t last);
    // After a cut or delete of n frames: the visible range loses n frames at its end. When n is
    // the whole visible span or more, the next repaint of the ready document shows all of it.
    // No repaint; safe while the edit runs.
    void RangeShrank(std::uint32_t frames);
    // Makes the selection inactive, keeping its bounds; no repaint, no event.
    void DeactivateSelection();
    // Full rebuild of the three layers (at the control's device pixel ratio) and a repaint of
    // the control.
    void Repaint();
    // Moves the cursor mark to cursorFrame, redrawing only the columns it leaves and enters.
    void MoveCursorMark();

    // The player's callbacks: bytes of the played range so far (moves the cursor), and the
    // playback status (raised as OnPlayStatus).
    void PlayerPosition(std::int32_t bytes);
    void PlayerStatus(bool action);

    // --- State (read by the window and tests) ---
    TPlayer& player() noexcept { return *player_; }
    bool hasSelection() const noexcept { return hasSelection_; }
    std::uint32_t selStart() const noexcept { return selStart_; }
    std::uint32_t selEnd() const noexcept { return selEnd_; }
    std::uint32_t cursorFrame() const noexcept { return cursorFrame_; }
    std::uint32_t cursorMs() const noexcept { return cursorMs_; }
    std::uint32_t firstFrame() const noexcept { return firstFrame_; }
    std::uint32_t lastFrame() const noexcept { return lastFrame_; }
    std::uint32_t visibleFrames() const noexcept { return visibleFrames_; }
    double framesPerPixel() const noexcept { return framesPerPixel_; }
    std::uint32_t playStartFrame() const noexcept { return playStartFrame_; }
    int cursorPx() const noexcept { return cursorPx_; }
    int drawnCursorPx() const noexcept { return drawnCursorPx_; }
    int viewWidth() const noexcept { return viewWidth_; }
    int viewHeight() const noexcept { return viewHeight_; }
    int waveWidth() const noexcept { return waveWidth_; }
    int waveHeight() const noexcept { return waveHeight_; }
    int laneCentre(int channel) const noexcept { return laneCentre_[channel]; }
    // The ruler band's height: 20 pixels at 96 dots per inch, scaled to the screen, and tall
    // enough for the labels in the ruler's font.
    int RulerHeight() const noexcept { return rulerHeight_; }
    const QImage& baseLayer() const noexcept { return baseLayer_; }
    const QImage& selectionLayer() const noexcept { return selectionLayer_; }
    const QImage& compositeLayer() const noexcept { return compositeLayer_; }
    // The document is attached, ready and not running an operation.
    bool DocumentReady() const;
    // The value screen readers read: "Cursor 00:03.000, selected 00:01.000 to 00:04.000" (or
    // ", nothing selected"), in milliseconds or frames as the ruler counts.
    QString AccessibleValue() const;
    // Why the player has no sound device (empty when it has one).
    const std::string& SoundError() const noexcept { return soundError_; }

  signals:
    // The control's own events, raised before the view handles them.
    void keyDown(QKeyEvent* event);
    void mouseDown(QMouseEvent* event);
    void mouseUp(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void dblClick(QMouseEvent* event);
    void resized(QResizeEvent* event);
    // A context menu is asked for, by the right button or the keyboard, at `globalPos`. The
    // selection and the cursor stay as they are.
    void contextMenuRequested(const QPoint& globalPos);
    // The value was announced to screen readers (after the user's moves, throttled).
    void accessibleValueAnnounced(const QString& value);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // Pointer and key handling (x in control pixels).
    void MouseDown(Qt::MouseButton button, int x);
    void MouseMove(int x);
    void MouseUp(int x);
    void DblClick();
    void KeyDown(int key, bool extend);
    // Shift with a key or a click: the selection runs from its anchor (the edge farther from
    // `frame`, or the cursor when nothing is selected) to `frame`, and OnSelect reports it.
    void ExtendSelectionTo(std::uint32_t frame);
    // Scrolls the visible span by `frames` (negative: towards the start). Raises OnRange.
    void ScrollBy(std::int64_t frames);
    void BeginPointer(int x);
    void DragTo(int x);
    void EndPointer(int x);

    // Drawing.
    // The row below the ruler's labels (their cells start at row 6).
    static int RulerLabelBottom();
    void DrawLayers();
    void SyncLayerSizes();
    // The first device pixel of logical pixel v on the layers.
    int Dev(int v) const;
    void DrawLevelScale(int channels);
    void DrawWave(int channels);
    void DrawTimeRuler();
    void DrawSampleRuler();
    void DrawEmptyState();
    void DrawSelectionLayer();
    bool DrawCursorMark();
    void TintRect(QImage& layer, int left, int top, int right, int bottom, std::uint32_t colour);
    void CopyStrip(const QImage& from, QImage& to, int left, int right);

    // Helpers.
    std::uint32_t Length() const;
    int FramePx(std::uint32_t frame) const;
    std::uint32_t PxFrame(int x) const;
    void KeepRangeInDocument();
    // Sets the small scroll step for the zoom and reports the range.
    void RaiseRange(bool truncSmallChange);
    // Raises OnRange when the range differs from the one last reported.
    void ReportRange();
    void RaiseSelect(std::uint32_t start, std::uint32_t stop, bool selected);
    void RaiseCursor();
    // After a move of the user's: the new value reaches screen readers once the moves pause
    // (TWaveViewAccessible::AnnounceDelayMs), not at every step.
    void AnnounceLater();

    UiQueue& ui_;
    std::unique_ptr<TPlayer> player_;
    std::string soundError_;
    std::unique_ptr<TWaveSource> source_;

    // Visible range and zoom.
    std::uint32_t firstFrame_ = 0;
    std::uint32_t lastFrame_ = 0;
    std::uint32_t visibleFrames_ = 0;
    double framesPerPixel_ = 0;
    bool wholeOnRepaint_ = false;  // a cut took more than the visible span

    // Cursor.
    std::uint32_t cursorFrame_ = 0;
    std::uint32_t cursorMs_ = 0;
    int cursorPx_ = 0;
    int drawnCursorPx_ = 0;

    // Selection.
    std::uint32_t selStart_ = 0;
    std::uint32_t selEnd_ = 0;
    bool hasSelection_ = false;

    std::uint32_t playStartFrame_ = 0;

    // Layout.
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    int waveWidth_ = 0;
    int waveHeight_ = 0;
    int rulerHeight_ = 20;
    std::array<int, MaxChannels> laneCentre_{};
    std::uint32_t singleStep_ = 1;  // the scroll bar's small step, as the last zoom set it
    std::optional<TScrollRange> reported_;
    double levelScale_ = 1;  // sample units per pixel
    double dpr_ = 1;         // the layers' device pixel ratio

    QImage baseLayer_;
    QImage selectionLayer_;
    QImage compositeLayer_;
    std::vector<std::int16_t> lineSamples_;  // sample-line mode's frames, reused between repaints

    // Pointer state.
    bool mouseDown_ = false;
    bool dragActive_ = false;
    bool draggingEdge_ = false;
    std::uint32_t anchorFrame_ = 0;
    int anchorPx_ = 0;
    int lastDragPx_ = 0;
    int pressPx_ = 0;
    std::uint32_t pressFrame_ = 0;
    bool restartOnRelease_ = false;
    bool dblClickPending_ = false;
    // Wheel angle not yet turned into zoom steps or scrolling (eighths of a degree).
    int wheelZoomAngle_ = 0;
    QTimer* announceTimer_ = nullptr;  // a child of the view
};

}  // namespace kestrune
