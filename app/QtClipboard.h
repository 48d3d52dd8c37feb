#pragma once

// The system clipboard over QClipboard. Wave data travels as a WAV file image under the MIME type
// "audio/wav"; "audio/x-wav", which some programs offer instead, is read too.
//
// Threads: UI thread only (the document's worker reaches it through UiQueue::invoke).

#include <QObject>
#include <QString>

#include "platform/IClipboard.h"

class QClipboard;
class QMimeData;

namespace kestrune {

class QtClipboard : public QObject, public IClipboard {
    Q_OBJECT

  public:
    static const QString WaveMime;     // "audio/wav"
    static const QString AltWaveMime;  // "audio/x-wav"

    explicit QtClipboard(QObject* parent = nullptr);

    bool Open() override { return true; }
    void Close() override {}
    bool HasWaveData() override;
    // A QByteArray sharing the clipboard's (implicitly shared, so the block stays as it was when
    // the clipboard changes).
    std::unique_ptr<SharedClipboardBlock> ReadWave() override;
    // A QByteArray, which WriteWave shares with the QMimeData it puts on the clipboard: the wave
    // data is held once. Any thread.
    std::unique_ptr<ClipboardBlock> NewWave(std::size_t size) override;
    bool WriteWave(std::unique_ptr<ClipboardBlock> block) override;

    // Whether `data` offers wave audio in one of the two MIME types.
    static bool HoldsWave(const QMimeData* data);

  signals:
    // The clipboard's contents changed (in this program or another); `wave` tells whether it
    // now holds wave data.
    void changed(bool wave);

  private:
    QClipboard* clipboard;
};

}  // namespace kestrune
