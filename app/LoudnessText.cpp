/*
 * Formats a Loudness as the selection panel's text. A non-finite true peak means silence. A
 * non-finite integrated value leaves the peak alone. Every number goes through Decibels, which
 * rounds to one decimal and swaps in typographic minus signs.
 */
#include "app/LoudnessText.h"

#include <cmath>

namespace kestrune {

namespace {

QString Decibels(double value) {
    // −0.04 is shown as "0.0", not as a negative zero.
    const double rounded = std::round(value * 10) / 10;
    return WithMinusSigns(QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1));
}

}  // namespace

QString LoudnessText(const Loudness& l) {
    if (!std::isfinite(l.truePeak)) return QStringLiteral("Silence");
    const QString peak = QStringLiteral("peak %1 dBTP").arg(Decibels(l.truePeak));
    if (!std::isfinite(l.integrated)) return QStringLiteral("Too quiet or short, ") + peak;
    return QStringLiteral("%1 LUFS, ").arg(Decibels(l.integrated)) + peak;
}

QString WithMinusSigns(const QString& text) {
    QString out = text;
    // Stops one short of the end, since a '-' in the last place has no digit after it.
    for (qsizetype i = 0; i + 1 < out.size(); ++i)
        if (out[i] == u'-' && out[i + 1].isDigit()) out[i] = QChar(0x2212);
    return out;
}

}  // namespace kestrune
