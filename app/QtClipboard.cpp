#include "app/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kestrune {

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

std::vector<std::uint8_t> QtClipboard::ReadWave() {
    const QMimeData* data = clipboard->mimeData();
    if (!data) return {};
    QByteArray bytes = data->data(WaveMime);
    if (bytes.isEmpty()) bytes = data->data(AltWaveMime);
    return {bytes.cbegin(), bytes.cend()};
}

bool QtClipboard::WriteWave(std::vector<std::uint8_t> block) {
    auto data = std::make_unique<QMimeData>();
    const QByteArray bytes(reinterpret_cast<const char*>(block.data()),
                           static_cast<qsizetype>(block.size()));
    data->setData(WaveMime, bytes);
    clipboard->setMimeData(data.release());  // the clipboard takes ownership
    return true;
}

}  // namespace kestrune
