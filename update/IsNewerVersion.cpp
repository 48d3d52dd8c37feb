/*
 * Turns a four-part version text into one comparable number, then compares two such numbers; a
 * text that does not parse makes the comparison false.
 */
#include "update/IsNewerVersion.h"

#include <QStringList>
#include <limits>

namespace kestrune {

std::optional<std::int64_t> VersionWeight(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) return std::nullopt;
    std::int64_t weight = 0;
    for (const QString& part : parts) {
        // At most ten digits keeps `number` within int64 before the range check below.
        if (part.isEmpty() || part.size() > 10) return std::nullopt;
        std::int64_t number = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9') return std::nullopt;
            number = number * 10 + (c.unicode() - u'0');
        }
        if (number > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        weight = weight * 100 + number;  // Horner's rule for a×10^6 + b×10^4 + c×100 + d
    }
    return weight;
}

bool IsNewerVersion(const QString& published, const QString& own) {
    const auto p = VersionWeight(published);
    const auto l = VersionWeight(own);
    // Equal weights are not newer.
    return p && l && *l < *p;
}

}  // namespace kestrune
