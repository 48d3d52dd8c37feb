/*
 * Drives the waveform widget. It keeps a visible frame range over the attached document, a cursor
 * frame and an optional selection, changes them from pointer, wheel and key events, and reports
 * each change through the OnCursor, OnSelect, OnRange and OnPlayStatus callbacks. The audio is
 * read only through TWaveSource, which follows the document pointer. Drawing works on three ARGB32
 * layers: a base layer, a selection layer (the base with the selection tinted) and a composite
 * that is painted to the screen. A drag retints only the columns that changed and copies them to
 * the composite. Playback runs through TPlayer, whose position callbacks move the cursor, and
 * accessibility announcements wait for a single-shot timer so that a burst of changes is announced
 * once.
 */
#include "view/TWaveView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "document/TimeText.h"
#include "document/Twavefile.h"
#include "platform/UiQueue.h"
#include "view/LayerRaster.h"
#include "view/TWaveSource.h"
#include "view/TWaveViewAccessible.h"
#include "view/ViewGeometry.h"

namespace kestrune {

namespace {

// No cursor mark is on the composite layer.
constexpr int NoMark = INT_MIN / 2;

}  // namespace

// The source holds a reference to the `document` field itself, so later attachments and closes are
// seen without rebuilding it.
TWaveView::TWaveView(UiQueue& ui, QWidget* parent)
    : QWidget(parent), ui_(ui), source_(std::make_unique<TWaveSource>(document)) {
    // MulDiv(20, dots per inch, 96), halves away from zero.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The logical DPI is rounded to a whole number; with no primary screen, 96 is used.
    const int dpi =
        screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
    // Adding 48 (half of 96) rounds the scaled height half up: at 100 dpi, (2000 + 48) / 96 = 21
    // pixels. The ruler is never shorter than the bottom of its labels.
    rulerHeight_ = std::max((20 * dpi + 48) / 96, RulerLabelBottom());

    TWaveViewAccessible::Install();
    // The timer is parented to the view, so it is deleted with it.
    announceTimer_ = new QTimer(this);
    announceTimer_->setSingleShot(true);
    announceTimer_->setInterval(TWaveViewAccessible::AnnounceDelayMs);
    // The value is computed when the timer fires, so the announcement carries the state after the
    // last change of a burst.
    connect(announceTimer_, &QTimer::timeout, this, [this] {
        const QString value = AccessibleValue();
        QAccessibleValueChangeEvent changed(this, value);
        QAccessible::updateAccessibility(&changed);
        emit accessibleValueAnnounced(value);
    });

    // Both callbacks are set before Initialize, so that the player can use them from its first
    // report.
    player_ = std::make_unique<TPlayer>(ui);
    player_->OnPlayProcess = [this](std::int32_t bytes) { PlayerPosition(bytes); };
    player_->OnPlayStatus = [this](bool action) { PlayerStatus(action); };
    // A failed Initialize leaves the view usable; the message is kept in soundError_.
    try {
        player_->Initialize();
    } catch (const std::exception& e) {
        // Without a sound device the view works on; Play then reports "not playing".
        soundError_ = e.what();
    }

    // paintEvent draws the composite over the whole dirty rectangle, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // the pointer shape changes over the selection's edges
    resize(698, 250);
    // The three layers start at the same size as the widget and are filled with opaque black.
    for (QImage* layer : {&baseLayer_, &selectionLayer_, &compositeLayer_}) {
        *layer = QImage(698, 250, QImage::Format_ARGB32);
        layer->fill(0xFF000000u);
    }
    viewWidth_ = 698;
    viewHeight_ = 250;
    // NoMark means that no cursor mark is drawn on the composite yet.
    drawnCursorPx_ = NoMark;
}

TWaveView::~TWaveView() {
    // The callbacks are cleared before Shutdown, so a report that arrives during shutdown does not
    // reach a view being destroyed.
    player_->OnPlayStatus = nullptr;
    player_->OnPlayProcess = nullptr;
    try {
        player_->Shutdown();
    } catch (const std::exception&) {
        // The player's destructor releases what is left.
    }
}

// --- State helpers ---

bool TWaveView::DocumentReady() const {
    return source_->Available();
}

std::uint32_t TWaveView::Length() const {
    // This is the raw document length, also while the document is busy; callers that need a
    // readable document check DocumentReady first.
    return document != nullptr ? document->Frames() : 0;
}

int TWaveView::FramePx(std::uint32_t frame) const {
    // Until the zoom is known (framesPerPixel_ not positive), one frame per pixel is assumed.
    return FrameToPx(frame, firstFrame_, framesPerPixel_ > 0 ? framesPerPixel_ : 1);
}

std::uint32_t TWaveView::PxFrame(int x) const {
    return PxToFrame(x, firstFrame_, framesPerPixel_ > 0 ? framesPerPixel_ : 1);
}

std::uint32_t TWaveView::FramesToMs(std::uint32_t frames) const {
    const std::uint32_t rate = document != nullptr ? document->SampleRate() : 0;
    // With no document, or a rate of zero, every conversion gives 0.
    return rate == 0 ? 0 : kestrune::FramesToMs(frames, rate);
}

std::uint32_t TWaveView::MsToFrames(std::uint32_t ms) const {
    const std::uint32_t rate = document != nullptr ? document->SampleRate() : 0;
    return rate == 0 ? 0 : kestrune::MsToFrames(ms, rate);
}

TWaveFormatEx TWaveView::MakeWaveFormat(std::uint32_t rate, std::uint16_t channels,
                                        std::uint16_t bits) {
    // For 16-bit stereo at 44100 Hz: nBlockAlign = 2 × 2 = 4 and nAvgBytesPerSec = 44100 × 4 =
    // 176400.
    TWaveFormatEx f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    f.cbSize = 0;
    return f;
}

void TWaveView::RaiseSelect(std::uint32_t start, std::uint32_t stop, bool selected) {
    if (OnSelect) {
        // A cleared selection is reported with all bounds zero.
        if (selected)
            OnSelect(*this, start, stop, FramesToMs(start), FramesToMs(stop), true);
        else
            OnSelect(*this, 0, 0, 0, 0, false);
    }
}

void TWaveView::AnnounceLater() {
    // A running timer is not restarted, so the delay counts from the first change of a burst and
    // steady changes still get announced.
    if (!announceTimer_->isActive()) announceTimer_->start();
}

QString TWaveView::AccessibleValue() const {
    const auto when = [this](std::uint32_t frame) {
        // With timeRulerMs false the value reads, for example, "Cursor 1200, selected 0 to 4800",
        // in frames.
        return timeRulerMs ? QString::fromStdString(MsToTimeText(FramesToMs(frame)))
                           : QString::number(frame);
    };
    QString value = QStringLiteral("Cursor ") + when(cursorFrame_);
    if (hasSelection_)
        value += QStringLiteral(", selected %1 to %2").arg(when(selStart_), when(selEnd_));
    else
        value += QStringLiteral(", nothing selected");
    return value;
}

void TWaveView::RaiseCursor() {
    if (OnCursor) OnCursor(*this, cursorFrame_, cursorMs_);
}

// Keeps firstFrame ≤ lastFrame ≤ length. A document that became shorter than the start of the
// range (an undo after scrolling to the end) shows whole again.
void TWaveView::KeepRangeInDocument() {
    const std::uint32_t length = Length();
    // The flag set by RangeShrank is used up here: the first range after the edit is the whole
    // document.
    if (wholeOnRepaint_) {
        wholeOnRepaint_ = false;
        firstFrame_ = 0;
        lastFrame_ = length;
    }
    if (lastFrame_ > length) lastFrame_ = length;
    // With a length of 1000, a range of 1200..1500 becomes 1200..1000 after clamping and so falls
    // back to 0..1000.
    if (firstFrame_ > lastFrame_) {
        firstFrame_ = 0;
        lastFrame_ = length;
    }
    visibleFrames_ = lastFrame_ - firstFrame_;
}

// The scroll range covers every first frame that keeps the range inside the document; its page
// is the visible range. A click in the trough moves by fifty small steps.
TScrollRange TWaveView::ScrollRange() const {
    const std::uint32_t length = Length();
    TScrollRange r;
    // Example: length 10000, 2000 frames visible, single step 40 gives page 2000, maximum 8000,
    // large step min(2000, 8000) = 2000, and a position clamped to 8000.
    r.page = std::min(visibleFrames_, length);
    r.maximum = length - r.page;
    r.singleStep = singleStep_;
    r.largeStep = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{r.singleStep} * 50, r.maximum));
    r.position = std::min(firstFrame_, r.maximum);
    return r;
}

void TWaveView::RaiseRange(bool truncSmallChange) {
    const double z = framesPerPixel_;
    // Zooming out truncates and zooming in rounds: at 2.6 frames per pixel the step is based on 2
    // or on 3.
    const auto perPixel =
        static_cast<std::uint32_t>(truncSmallChange ? std::trunc(z) : std::nearbyint(z));
    singleStep_ = ZoomScrollSteps(perPixel).small;
    ReportRange();
}

void TWaveView::ReportRange() {
    const TScrollRange range = ScrollRange();
    // reported_ holds the last range sent, so OnRange fires only when something changed.
    if (reported_ && *reported_ == range) return;
    reported_ = range;
    if (OnRange) OnRange(range);
}

// --- Operations ---

void TWaveView::AttachDocument(Twavefile& doc) {
    // Attaching resets the selection, the cursor and the zoom, and shows the whole document.
    document = &doc;
    hasSelection_ = false;
    wholeOnRepaint_ = false;
    firstFrame_ = 0;
    lastFrame_ = doc.Frames();
    visibleFrames_ = lastFrame_;
    singleStep_ = 1;
    selStart_ = selEnd_ = 0;
    cursorFrame_ = 0;
    cursorMs_ = 0;
    cursorPx_ = 0;
    // The cursor is reported directly with frame and time zero.
    if (OnCursor) OnCursor(*this, 0, 0);
    Repaint();
    ReportRange();
}

bool TWaveView::CloseDocument() {
    // Playback stops even if the document turns out to be busy; a busy document stays open and
    // false is returned.
    player_->Close();
    if (document == nullptr) return true;
    if (document->Busy()) return false;
    hasSelection_ = false;
    document->Close();
    Repaint();
    ReportRange();
    return true;
}

void TWaveView::Play() {
    if (!DocumentReady()) return;
    if (hasSelection_) {
        // Bounds set from outside may be out of order: play what lies between them.
        const std::uint32_t a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
        PlayRange(a, b - a);
    } else {
        // Without a selection, playback runs from the cursor to the end; a cursor past the end
        // plays nothing.
        PlayRange(cursorFrame_, Length() - std::min(cursorFrame_, Length()));
    }
}

void TWaveView::PlayRange(std::uint32_t start, std::uint32_t frames) {
    if (!DocumentReady()) return;
    const std::uint32_t length = Length();
    const std::uint32_t channels = document->Channels();
    start = std::min(start, length);
    std::uint32_t count = std::min(frames, length - start);
    // The player's length is a signed 32-bit byte count.
    count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(count, INT32_MAX / (std::uint64_t{channels} * 2)));
    // The player reports positions in bytes from the start of the opened range, so the start frame
    // is kept to turn them back into document frames.
    playStartFrame_ = start;
    player_->Open(*document, start * channels,
                  MakeWaveFormat(document->SampleRate(), static_cast<std::uint16_t>(channels), 16),
                  static_cast<std::int32_t>(count * channels * 2));
    player_->Play();
}

void TWaveView::Stop() {
    player_->Close();
    playStartFrame_ = 0;
}

void TWaveView::PlayerPosition(std::int32_t bytes) {
    const std::uint32_t channels = document != nullptr ? document->Channels() : 0;
    if (channels == 0 || bytes < 0) return;
    // Example: stereo 16-bit, start frame 1000, 8000 bytes played gives 8000 / 4 + 1000 = 3000.
    SetCursorFrame(static_cast<std::uint32_t>(bytes) / (channels * 2) + playStartFrame_);
}

void TWaveView::PlayerStatus(bool action) {
    if (OnPlayStatus) OnPlayStatus(action);
}

void TWaveView::SetCursorFrame(std::uint32_t frame) {
    cursorFrame_ = frame;
    cursorMs_ = FramesToMs(frame);
    MoveCursorMark();
    RaiseCursor();
}

void TWaveView::SetSelection(std::uint32_t start, std::uint32_t stop, bool selected) {
    drawnCursorPx_ = cursorPx_ - 1;
    // Bounds are put in order first and clamped to the length only while the document is readable.
    if (start > stop) std::swap(start, stop);
    if (DocumentReady()) {
        start = std::min(start, document->Frames());
        stop = std::min(stop, document->Frames());
    }
    selStart_ = start;
    selEnd_ = stop;
    hasSelection_ = selected;
    Repaint();
    AnnounceLater();
}

void TWaveView::SetSelectionMs(std::uint32_t startMs, std::uint32_t stopMs, bool selected) {
    SetSelection(MsToFrames(startMs), MsToFrames(stopMs), selected);
}

void TWaveView::DeactivateSelection() {
    hasSelection_ = false;
}

void TWaveView::ZoomIn() {
    // Below 16 visible frames zooming in stops.
    if (!DocumentReady() || visibleFrames_ < 16) return;
    visibleFrames_ = ZoomInFrames(visibleFrames_);
    // The new span is centred on the cursor and kept inside the document.
    const TFrameRange r = CentreOn(cursorFrame_, visibleFrames_, Length());
    firstFrame_ = r.first;
    lastFrame_ = r.last;
    Repaint();
    RaiseRange(false);
}

void TWaveView::ZoomOut() {
    // Zooming out stops once the whole document is visible.
    if (!DocumentReady() || Length() <= visibleFrames_) return;
    visibleFrames_ = ZoomOutFrames(visibleFrames_, Length());
    const TFrameRange r = CentreOn(cursorFrame_, visibleFrames_, Length());
    firstFrame_ = r.first;
    lastFrame_ = r.last;
    Repaint();
    RaiseRange(true);
}

void TWaveView::ZoomFull() {
    if (!DocumentReady()) return;
    wholeOnRepaint_ = false;
    firstFrame_ = 0;
    lastFrame_ = visibleFrames_ = Length();
    // The small scroll step is derived from the whole length spread over the wave area's width.
    singleStep_ = FullScrollSteps(visibleFrames_, waveWidth_).small;
    Repaint();
    ReportRange();
}

void TWaveView::ScrollTo(std::uint32_t first) {
    if (!DocumentReady()) return;
    const std::uint32_t length = Length();
    visibleFrames_ = std::min(visibleFrames_, length);
    firstFrame_ = first;
    // The sum is taken in 64 bits so it cannot wrap; a range that would run past the end is moved
    // back to end at the length.
    if (std::uint64_t{firstFrame_} + visibleFrames_ > length) firstFrame_ = length - visibleFrames_;
    lastFrame_ = firstFrame_ + visibleFrames_;
    Repaint();
}

void TWaveView::ZoomAt(bool in, int x) {
    if (!DocumentReady()) return;
    const std::uint32_t length = Length();
    if (in ? visibleFrames_ < 16 : length <= visibleFrames_) return;
    // Pointer positions outside the wave area are treated as its nearest edge.
    x = std::clamp(x, 0, std::max(waveWidth_, 1));
    const std::uint32_t under = PxFrame(x);
    visibleFrames_ = in ? ZoomInFrames(visibleFrames_) : ZoomOutFrames(visibleFrames_, length);
    // The frame under the pointer keeps its column.
    const double offset = waveWidth_ > 0 ? double(x) * visibleFrames_ / waveWidth_ : 0.0;
    // Example: 1000 frames visible after zooming, width 500, pointer at 250: offset 500, so for
    // frame 5000 under the pointer the range starts at 4500. The start is clamped to 0 … length −
    // visible.
    const auto first = std::clamp<std::int64_t>(std::llround(under - offset), 0,
                                                std::int64_t{length} - visibleFrames_);
    firstFrame_ = static_cast<std::uint32_t>(first);
    lastFrame_ = firstFrame_ + visibleFrames_;
    Repaint();
    RaiseRange(!in);
}

void TWaveView::ShowFrames(std::uint32_t start, std::uint32_t end) {
    if (!DocumentReady()) return;
    // A range that is already fully visible causes no scroll.
    if (start >= firstFrame_ && end <= lastFrame_) return;
    const std::uint32_t span = end > start ? end - start : 0;
    // A range that fits is centred; a longer one shows from its start.
    const std::uint32_t first =
        span <= visibleFrames_ ? start - std::min(start, (visibleFrames_ - span) / 2) : start;
    ScrollTo(first);
    ReportRange();
}

void TWaveView::ScrollBy(std::int64_t frames) {
    if (!DocumentReady() || frames == 0) return;
    const std::int64_t last = std::int64_t{Length()} - visibleFrames_;
    // The target start is clamped to 0 … length − visible, and to 0 when the document is shorter
    // than the span.
    const auto first = std::clamp<std::int64_t>(std::int64_t{firstFrame_} + frames, 0,
                                                std::max<std::int64_t>(last, 0));
    // A scroll that clamps to the current start does nothing and reports nothing.
    if (first == firstFrame_) return;
    ScrollTo(static_cast<std::uint32_t>(first));
    ReportRange();
}

void TWaveView::SetRange(std::uint32_t first, std::uint32_t last) {
    if (!DocumentReady()) return;
    last = std::min(last, Length());
    first = std::min(first, last);
    wholeOnRepaint_ = false;
    firstFrame_ = first;
    lastFrame_ = last;
    visibleFrames_ = last - first;
    Repaint();
    RaiseRange(true);
}

void TWaveView::RangeShrank(std::uint32_t frames) {
    // Example: 2000 visible, 500 frames removed: the span becomes 1500 and ends 1500 frames after
    // firstFrame_.
    if (frames < visibleFrames_) {
        visibleFrames_ -= frames;
        lastFrame_ = firstFrame_ + visibleFrames_;
        // The new length is not known while the edit runs (the worker writes it): the page
        // shrinks now, the rest follows when the edit is done.
        if (reported_) {
            TScrollRange shrunk = *reported_;
            shrunk.page = visibleFrames_;
            reported_ = shrunk;
            if (OnRange) OnRange(shrunk);
        }
    } else {
        // More than the visible span went: the next repaint of the ready document shows the
        // whole of what is left (its length is not known while the edit runs).
        firstFrame_ = lastFrame_ = visibleFrames_ = 0;
        // The zero range together with wholeOnRepaint_ makes KeepRangeInDocument show the whole
        // document once the new length is known.
        wholeOnRepaint_ = true;
    }
}

// --- Qt events ---

bool TWaveView::event(QEvent* e) {
    // The arrow keys belong to the view (cursor steps), not to focus moves or shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
            key == Qt::Key_Down) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void TWaveView::paintEvent(QPaintEvent* e) {
    // On a screen of another pixel ratio (the window moved, the scale changed) the layers are
    // drawn anew for it first.
    if (compositeLayer_.devicePixelRatio() != std::max(devicePixelRatioF(), 1.0)) DrawLayers();
    QPainter painter(this);
    const QRectF r = e->rect();
    const qreal d = compositeLayer_.devicePixelRatio();
    // The dirty rectangle is in logical pixels and the composite in device pixels: at a ratio of
    // 2, a dirty area 10 wide at x = 5 is read from x = 10, 20 wide.
    painter.drawImage(r, compositeLayer_,
                      QRectF(r.x() * d, r.y() * d, r.width() * d, r.height() * d));
    if (hasFocus()) {
        // The keyboard focus: a frame in the highlight colour just inside the edges.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on a rectangle 1 pixel inside, so the frame covers the outer
        // two pixels.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TWaveView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // A repaint adds or removes the focus frame.
    update();
}

void TWaveView::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void TWaveView::wheelEvent(QWheelEvent* e) {
    if (!DocumentReady()) {
        e->ignore();
        return;
    }
    int along = e->angleDelta().x(), zoom = e->angleDelta().y();
    // Shift turns a vertical wheel into scrolling.
    if ((e->modifiers() & Qt::ShiftModifier) && along == 0) std::swap(along, zoom);
    if (along != 0) {
        // A notch (120) scrolls a tenth of the visible span; finer deltas in proportion.
        // Turning left (positive) goes towards the start.
        ScrollBy(-std::int64_t{along} * visibleFrames_ / 1200);
        e->accept();
        return;
    }
    // Zoom once per notch: small deltas add up, a delta of several notches zooms several steps.
    wheelZoomAngle_ += zoom;
    const int x = static_cast<int>(std::floor(e->position().x()));
    for (; wheelZoomAngle_ >= 120; wheelZoomAngle_ -= 120) ZoomAt(true, x);
    for (; wheelZoomAngle_ <= -120; wheelZoomAngle_ += 120) ZoomAt(false, x);
    e->accept();
}

void TWaveView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit resized(e);
    Repaint();
}

void TWaveView::keyPressEvent(QKeyEvent* e) {
    QWidget::keyPressEvent(e);
    emit keyDown(e);
    // Every key goes to KeyDown; only the cursor keys handled there are marked as accepted.
    KeyDown(e->key(), (e->modifiers() & Qt::ShiftModifier) != 0);
    switch (e->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            e->accept();
            break;
        default:
            break;
    }
}

namespace {
int PointerX(const QMouseEvent* e) {
    return static_cast<int>(std::floor(e->position().x()));
}
}  // namespace

void TWaveView::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    emit mouseDown(e);
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier) && DocumentReady()) {
        // Shift+click extends the selection to the frame clicked; no drag starts.
        setFocus(Qt::MouseFocusReason);
        // The frame clicked is clamped to the wave area and to the length.
        const int x = std::clamp(PointerX(e), 0, waveWidth_);
        const std::uint32_t frame = std::min(PxFrame(x), Length());
        ExtendSelectionTo(frame);
        SetCursorFrame(frame);
        Repaint();
        e->accept();
        return;
    }
    MouseDown(e->button(), PointerX(e));
    e->accept();
}

void TWaveView::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
    emit mouseMove(e);
    MouseMove(PointerX(e));
    e->accept();
}

void TWaveView::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    emit mouseUp(e);
    // Only the left button makes gestures; releasing another one ends none.
    if (e->button() == Qt::LeftButton) MouseUp(PointerX(e));
    e->accept();
}

void TWaveView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt delivers the second press of a double click as this event alone: the notification
    // comes first, then the press runs as usual; the release follows as a normal release.
    emit dblClick(e);
    // The double click is only marked here; the selection of everything happens on the following
    // release.
    if (e->button() == Qt::LeftButton) DblClick();
    emit mouseDown(e);
    MouseDown(e->button(), PointerX(e));
    e->accept();
}

void TWaveView::contextMenuEvent(QContextMenuEvent* e) {
    QPoint at = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard the menu opens at the cursor mark, in the middle of the wave area.
        const int x = std::clamp(cursorPx_, 0, std::max(width() - 1, 0));
        at = mapToGlobal(QPoint(x, rulerHeight_ + waveHeight_ / 2));
    }
    emit contextMenuRequested(at);
    e->accept();
}

// --- Pointer and keys ---

void TWaveView::MouseDown(Qt::MouseButton button, int x) {
    if (!DocumentReady()) return;
    setFocus(Qt::MouseFocusReason);
    if (button != Qt::LeftButton) return;
    // A press counts as on an edge when it lies within 3 pixels of it. Pressing on the start edge
    // anchors the end, and the other way round; the drag then starts exactly at the edge grabbed.
    x = std::min(x, waveWidth_);
    const int xs = FramePx(selStart_), xe = FramePx(selEnd_);
    if (hasSelection_ && xs - 4 < x && x < xs + 4) {
        draggingEdge_ = true;
        anchorPx_ = xe;
        anchorFrame_ = selEnd_;
        x = xs;
    } else if (hasSelection_ && xe - 4 < x && x < xe + 4) {
        draggingEdge_ = true;
        anchorPx_ = xs;
        anchorFrame_ = selStart_;
        x = xe;
    } else {
        draggingEdge_ = false;
        anchorPx_ = x;
        anchorFrame_ = PxFrame(x);
    }
    // The drag's last column must be set before BeginPointer, because DragTo draws from it.
    lastDragPx_ = x;
    BeginPointer(x);
    mouseDown_ = true;
}

void TWaveView::BeginPointer(int x) {
    if (!DocumentReady()) return;
    pressFrame_ = PxFrame(x);
    SetCursorFrame(pressFrame_);
    cursorPx_ = x;
    // Playback restarts from the new cursor at once, and once more from the cursor when the button
    // is released.
    if (player_->Playing()) {
        Stop();
        Play();
        restartOnRelease_ = true;
    }
    dragActive_ = true;
    pressPx_ = x;
    if (!draggingEdge_) {
        if (hasSelection_) {
            hasSelection_ = false;
            // The old selection's tint is removed by copying the whole base layer back over the
            // selection layer.
            LayerRaster(selectionLayer_)
                .CopyFrom(LayerRaster(std::as_const(baseLayer_)), 0, 0, baseLayer_.width(),
                          baseLayer_.height());
        }
        RaiseSelect(0, 0, false);
        // A new drag starts as an empty selection at the frame pressed.
        selStart_ = selEnd_ = pressFrame_;
    }
    Repaint();
}

void TWaveView::MouseMove(int x) {
    if (!DocumentReady()) return;
    // Edges left of the first visible frame never show the resize pointer.
    const auto edgeZone = [&](std::uint32_t edge) {
        if (edge < firstFrame_) return false;
        const int e = FramePx(edge);
        return e - 4 < x && x < e + 4;
    };
    const bool onEdge = hasSelection_ && (edgeZone(selStart_) || edgeZone(selEnd_));
    const Qt::CursorShape shape = onEdge ? Qt::SizeHorCursor : Qt::ArrowCursor;
    // The cursor is set only when its shape must change.
    if (cursor().shape() != shape) setCursor(shape);
    if (mouseDown_) DragTo(std::min(x, waveWidth_));
}

void TWaveView::DragTo(int x) {
    if (!DocumentReady() || !dragActive_) return;
    x = std::clamp(x, 0, waveWidth_);
    const std::uint32_t frame = PxFrame(x);
    // Zoomed in, the moving edge snaps to the frame grid.
    const int P = framesPerPixel_ < 1 ? FramePx(frame) : x;
    const int L = lastDragPx_, A = anchorPx_;
    const int top = rulerHeight_, bottom = rulerHeight_ + waveHeight_;
    const QRgb tint = ColourToRgb(colors.selectionColor);
    LayerRaster sel(selectionLayer_);
    const LayerRaster base(std::as_const(baseLayer_));
    // Logical columns [a, b) on the layers' device pixels.
    const auto tintStrip = [&](int a, int b) {
        sel.Tint(Dev(a), Dev(top), Dev(b), Dev(bottom), tint, 100);
    };
    const auto restoreStrip = [&](int a, int b) {
        sel.CopyFrom(base, Dev(a), Dev(top), Dev(b), Dev(bottom));
    };
    // A is the anchor, L the edge drawn last and P the new edge. Example: A = 100, L = 150, P =
    // 180 tints 150..180; P = 120 instead restores 120..150; L = 80 and P = 130 (crossing the
    // anchor) restores 80..100 and then tints 100..130.
    if (A < P) {
        if (A > L) {
            restoreStrip(L, A);
            tintStrip(A, P);
        } else if (L < P) {
            tintStrip(L, P);
        } else {
            restoreStrip(P, L);
        }
    } else {
        if (A < L) {
            restoreStrip(A, L);
            tintStrip(P, A);
        } else if (L > P) {
            tintStrip(P, L);
        } else {
            restoreStrip(L, P);
        }
    }
    // Only the columns between the old and the new edge changed, so only they are copied to the
    // composite and repainted.
    const int l = std::min(L, P), r = std::max(L, P);
    LayerRaster(compositeLayer_)
        .CopyFrom(LayerRaster(std::as_const(selectionLayer_)), Dev(l), Dev(top), Dev(r),
                  Dev(bottom));
    update(QRect(l, top, r - l, bottom - top));
    lastDragPx_ = P;
    cursorPx_ = x;
    // The selection bounds are kept in order whichever side of the anchor the pointer is on.
    if (frame > anchorFrame_) {
        selStart_ = anchorFrame_;
        selEnd_ = frame;
    } else {
        selStart_ = frame;
        selEnd_ = anchorFrame_;
    }
    SetCursorFrame(frame);
}

void TWaveView::MouseUp(int x) {
    if (!DocumentReady()) return;
    if (mouseDown_) {
        EndPointer(std::min(x, waveWidth_));
        mouseDown_ = false;
        // The restart asked for in BeginPointer plays from the selection or the cursor as they are
        // after the drag.
        if (restartOnRelease_) {
            Play();
            restartOnRelease_ = false;
        }
    }
    // After a double click the release selects the whole document, replacing whatever the drag
    // made.
    if (dblClickPending_) {
        dblClickPending_ = false;
        const std::uint32_t length = Length();
        SetSelection(0, length, true);
        RaiseSelect(0, length, true);
    }
}

void TWaveView::EndPointer(int x) {
    if (!DocumentReady()) return;
    dragActive_ = false;
    AnnounceLater();
    // A click without movement, or a drag over no frames, clears the selection; a drag that
    // grabbed an edge keeps it even if it did not move.
    if ((x != pressPx_ && selStart_ != selEnd_) || draggingEdge_) {
        hasSelection_ = true;
        RaiseSelect(selStart_, selEnd_, true);
    } else {
        hasSelection_ = false;
        RaiseSelect(0, 0, false);
    }
}

void TWaveView::DblClick() {
    dblClickPending_ = true;
}

void TWaveView::KeyDown(int key, bool extend) {
    if (!DocumentReady()) return;
    const std::uint32_t length = Length();
    const auto step = [&] {
        // One key step is the whole number of frames per pixel, but at least one frame.
        const auto s = static_cast<std::uint32_t>(std::trunc(framesPerPixel_));
        return s == 0 ? 1u : s;
    };
    std::optional<std::uint32_t> target;
    switch (key) {
        case Qt::Key_End:
            target = length;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_Left:
            // The cursor stops at frame 0 instead of wrapping below it.
            target = step() < cursorFrame_ ? cursorFrame_ - step() : 0;
            break;
        case Qt::Key_Right:
            target = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{cursorFrame_} + step(), length));
            break;
        default:
            break;
    }
    if (target) {
        // With Shift the selection follows the cursor from its anchor.
        if (extend) ExtendSelectionTo(*target);
        cursorFrame_ = std::min(*target, length);
        Repaint();
        AnnounceLater();
    }
    // The cursor is reported after every key while the document is ready, including keys that did
    // not move it.
    cursorMs_ = FramesToMs(cursorFrame_);
    RaiseCursor();
}

void TWaveView::ExtendSelectionTo(std::uint32_t frame) {
    // Without a selection, the cursor's current frame is the anchor.
    std::uint32_t anchor = cursorFrame_;
    if (hasSelection_) {
        // The edge the cursor stands on moves; otherwise the edge nearer to `frame` does.
        if (cursorFrame_ == selEnd_)
            anchor = selStart_;
        else if (cursorFrame_ == selStart_)
            anchor = selEnd_;
        else {
            const auto distance = [&](std::uint32_t edge) {
                return edge > frame ? edge - frame : frame - edge;
            };
            // Example: selection 100..300, cursor at 50, frame 180: the start is 80 away and the
            // end 120, so the start moves and the selection becomes 180..300. On a tie, the end
            // moves.
            anchor = distance(selStart_) >= distance(selEnd_) ? selStart_ : selEnd_;
        }
    }
    const std::uint32_t start = std::min(anchor, frame), end = std::max(anchor, frame);
    // A selection of no frames is reported as cleared.
    SetSelection(start, end, start != end);
    RaiseSelect(start, end, start != end);
}

}  // namespace kestrune
