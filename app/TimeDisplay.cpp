/*
 * Formats and reads the window's time, sample and length texts; time fields are parsed by
 * TimeTextToMs.
 */
#include "app/TimeDisplay.h"

#include <cmath>

#include "document/TimeText.h"

namespace kestrune {

QString TimeFieldText(std::uint32_t ms) {
    // The most three minute digits can show: 999 min 59.999 s, 59,999,999 ms.
    constexpr std::uint32_t largest = 999u * 60000u + 59999u;
    if (ms > largest) ms = largest;
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 3, 10, QLatin1Char('0'))
        .arg(ms % 60000 / 1000, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString SamplesFieldText(std::uint64_t frames) {
    return QStringLiteral("%1").arg(frames, 15, 10, QLatin1Char('0'));
}

std::optional<std::uint32_t> ReadTimeField(const QString& text) {
    return TimeTextToMs(text.toStdString());
}

std::optional<std::uint32_t> ReadSamplesField(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) return std::nullopt;
    // Only ASCII digits pass, so a sign or an inner space makes the text unreadable.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qulonglong n = digits.toULongLong(&ok);
    // 2147483647 is the largest signed 32-bit value; anything larger, or unreadable, gives
    // nothing.
    if (!ok || n > 2147483647ull) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

QString TimeConversionError(const QString& text) {
    return QStringLiteral("'%1' is not a valid time (minutes:seconds.milliseconds)").arg(text);
}

QString SamplesConversionError(const QString& text) {
    return QStringLiteral("'%1' is not a valid sample number (0 to 2147483647)").arg(text);
}

QString SelectedLengthText(std::int64_t ms) {
    // Rounds in the current mode, ties to even by default: 1500 ms → 1.5 → "2 sec".
    const double seconds = std::nearbyint(static_cast<double>(ms) / 1000.0);
    return QStringLiteral("%1 sec").arg(static_cast<qint64>(seconds));
}

QString SelectedLengthFromFrames(std::int64_t frames, std::uint32_t rate) {
    // A zero rate would divide by zero, so the label shows "0 sec".
    if (rate == 0) return QStringLiteral("0 sec");
    const double seconds = std::nearbyint(static_cast<double>(frames) / rate);
    return QStringLiteral("%1 sec").arg(static_cast<qint64>(seconds));
}

QString TotalLengthText(double seconds) {
    // Written as !(seconds > 0) so that NaN, zero and negatives all show the zero time.
    if (!(seconds > 0)) return QStringLiteral("00:00.000");
    // 61.2345 s → 61234.5 ms → 61234 (ties to even) → "01:01.234".
    const auto ms = static_cast<std::int64_t>(std::nearbyint(seconds * 1000.0));
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms % 60000 / 1000, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace kestrune
