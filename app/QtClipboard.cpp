/*
 * Connects the clipboard interface to QClipboard and keeps wave data in QByteArrays, so that both
 * directions share bytes rather than copy them. NewWave hands out an array-backed block to fill.
 * WriteWave moves that array into a QMimeData and gives it to the clipboard. ReadWave wraps the
 * clipboard's array for reading. Each clipboard change is reported through `changed` with a fresh
 * wave test.
 */
#include "app/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <limits>
#include <new>
#include <utility>

namespace kestrune {

namespace {

// A block in a QByteArray, which QMimeData then shares rather than copies.
class ByteArrayBlock final : public ClipboardBlock {
  public:
    // Qt::Uninitialized skips zero-filling, so the bytes hold no defined value until written.
    explicit ByteArrayBlock(qsizetype size) : bytes(size, Qt::Uninitialized) {}
    std::span<std::uint8_t> Bytes() noexcept override {
        return {reinterpret_cast<std::uint8_t*>(bytes.data()),
                static_cast<std::size_t>(bytes.size())};
    }
    QByteArray bytes;
};

// A block read from the clipboard: a QByteArray that shares the QMimeData's.
class SharedByteArrayBlock final : public SharedClipboardBlock {
  public:
    explicit SharedByteArrayBlock(QByteArray bytes) : bytes(std::move(bytes)) {}
    std::span<const std::uint8_t> Bytes() const noexcept override {
        return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size())};
    }

  private:
    const QByteArray bytes;
};

}  // namespace

const QString QtClipboard::WaveMime = QStringLiteral("audio/wav");
const QString QtClipboard::AltWaveMime = QStringLiteral("audio/x-wav");

QtClipboard::QtClipboard(QObject* parent)
    : QObject(parent), clipboard(QGuiApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, [this] { emit changed(HasWaveData()); });
}

bool QtClipboard::HoldsWave(const QMimeData* data) {
    return data && (data->hasFormat(WaveMime) || data->hasFormat(AltWaveMime));
}

bool QtClipboard::HasWaveData() {
    return HoldsWave(clipboard->mimeData());
}

std::unique_ptr<SharedClipboardBlock> QtClipboard::ReadWave() {
    const QMimeData* data = clipboard->mimeData();
    if (!data) return nullptr;
    // The standard type is tried first. An absent or empty payload falls through to the
    // alternative type.
    QByteArray bytes = data->data(WaveMime);
    if (bytes.isEmpty()) bytes = data->data(AltWaveMime);
    // Empty under both types reads as no wave, even where HasWaveData reported one.
    if (bytes.isEmpty()) return nullptr;
    return std::make_unique<SharedByteArrayBlock>(std::move(bytes));
}

std::unique_ptr<ClipboardBlock> QtClipboard::NewWave(std::size_t size) {
    // A size beyond qsizetype's range cannot be a QByteArray size, so it fails the way an
    // allocation would.
    if (size > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()))
        throw std::bad_alloc();
    auto block = std::make_unique<ByteArrayBlock>(static_cast<qsizetype>(size));
    // QByteArray reports a failed allocation by an empty array, not an exception.
    if (block->bytes.size() != static_cast<qsizetype>(size)) throw std::bad_alloc();
    return block;
}

bool QtClipboard::WriteWave(std::unique_ptr<ClipboardBlock> block) {
    auto data = std::make_unique<QMimeData>();
    // Only a block made by NewWave can hand its array over whole. Any other implementation's bytes
    // are copied.
    if (auto* own = dynamic_cast<ByteArrayBlock*>(block.get())) {
        data->setData(WaveMime, std::exchange(own->bytes, {}));  // shared, not copied
    } else {
        const auto bytes = block->Bytes();
        data->setData(WaveMime, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size())));
    }
    // After the exchange the block's own array is empty, so releasing it frees no wave data.
    block.reset();
    clipboard->setMimeData(data.release());  // the clipboard takes ownership
    return true;
}

}  // namespace kestrune
