/*
 * Maps TConfig to one QSettings store and back. Reading goes through helpers that give nothing for
 * a value of the wrong type or range, so each such field takes its default instead. The window
 * geometry is kept as raw bytes under its own key, read and written apart from the record.
 */
#include "app/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/PhoneChoice.h"

namespace kestrune {

namespace {

// A new QSettings on the same names for each call: the functions below share no object, only the
// stored values.
QSettings Store() {
    return QSettings(QStringLiteral("Quillmark"), QStringLiteral("KesTrune"));
}

// A stored number: an integer, or a text holding one (the INI file stores texts). Nothing for
// anything else.
std::optional<qint64> ReadInteger(const QSettings& s, const char* name) {
    const QVariant v = s.value(QLatin1String(name));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    qint64 n = 0;
    // Only integer and string variants count: a double, a bool or a list yields nothing, so the
    // caller falls back. The text " 42 " reads as 42, "4.5" as nothing.
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            n = v.toLongLong(&ok);
            break;
        case QMetaType::QString:
            n = v.toString().trimmed().toLongLong(&ok);
            break;
        default:
            break;
    }
    if (!ok) return std::nullopt;
    return n;
}

std::int32_t ReadInt32(const QSettings& s, const char* name, std::int32_t fallback) {
    const auto n = ReadInteger(s, name);
    // A value that does not fit, such as 3000000000, gives the fallback rather than a wrapped
    // number.
    if (!n || *n < std::numeric_limits<std::int32_t>::min() ||
        *n > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return static_cast<std::int32_t>(*n);
}

std::string ReadText(const QSettings& s, const char* name, const std::string& fallback) {
    const QVariant v = s.value(QLatin1String(name));
    // A number stored under a text field is not converted: the fallback is used.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return fallback;
    return v.toString().toStdString();
}

}  // namespace

std::string DefaultTempFolder() {
    QString path = QDir::toNativeSeparators(QDir::tempPath());
    // QDir::separator is '/' on Unix and '\' on Windows, matching the native form made above.
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return path.toStdString();
}

std::string DefaultOutFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Blanks and control characters are both at or below the space character.
    qsizetype first = 0;
    qsizetype last = music.size();
    while (first < last && music[first].unicode() <= ' ') ++first;
    while (last > first && music[last - 1].unicode() <= ' ') --last;
    return QDir::toNativeSeparators(music.mid(first, last - first)).toStdString();
}

void LoadSettings(TConfig& record) {
    QSettings s = Store();
    s.beginGroup(QStringLiteral("Settings"));
    // Working files are made by appending a name to this text: an empty one would put them in
    // the current folder, a missing separator beside the folder.
    record.tempfolder = ReadText(s, "tempfolder", DefaultTempFolder());
    // After this the text is never empty, because DefaultTempFolder always appends a separator to
    // an unterminated path, so back() below is valid.
    if (record.tempfolder.empty()) record.tempfolder = DefaultTempFolder();
    if (record.tempfolder.back() != '/' && record.tempfolder.back() != '\\')
        record.tempfolder += QDir::separator().toLatin1();
    const auto type = ReadInteger(s, "selectiontype");
    record.selectiontype =
        (type && (*type == 0 || *type == 1)) ? static_cast<std::uint32_t>(*type) : 0;
    // Stored colours are ignored; SaveSettings still writes these fixed values back.
    record.backcolor = FixedBackColor;
    record.scalecolor = FixedScaleColor;
    record.wavecolor = FixedWaveColor;
    record.posx = ReadInt32(s, "posx", -1);
    record.posy = ReadInt32(s, "posy", -1);
    record.width = ReadInt32(s, "width", -1);
    record.height = ReadInt32(s, "height", -1);
    record.lang = ReadInt32(s, "lang", -1);
    record.volume = ReadInt32(s, "volume", -8000);
    // A stored empty text is kept as empty; only an absent or non-text value gives the Music
    // folder.
    record.outfolder = ReadText(s, "outfolder", DefaultOutFolder());
    const auto itunes = ReadInteger(s, "itunesexport");
    // The text "1" reads as true as well; 2 or "yes" give false.
    record.itunesexport = itunes && (*itunes == 0 || *itunes == 1) ? *itunes == 1 : false;
    const auto phone = ReadInteger(s, "phone");
    // An absent value is passed on as 0.
    record.phone = static_cast<std::uint32_t>(PhoneFromNumber(phone.value_or(0)));
    const auto smooth = ReadInteger(s, "smoothedges");
    record.smoothedges = smooth && (*smooth == 0 || *smooth == 1) ? *smooth == 1 : false;
    s.endGroup();
}

void SaveSettings(const TConfig& record) {
    QSettings s = Store();
    s.beginGroup(QStringLiteral("Settings"));
    s.setValue(QStringLiteral("tempfolder"), QString::fromStdString(record.tempfolder));
    s.setValue(QStringLiteral("selectiontype"), record.selectiontype);
    s.setValue(QStringLiteral("backcolor"), record.backcolor);
    s.setValue(QStringLiteral("scalecolor"), record.scalecolor);
    s.setValue(QStringLiteral("wavecolor"), record.wavecolor);
    s.setValue(QStringLiteral("posx"), record.posx);
    s.setValue(QStringLiteral("posy"), record.posy);
    s.setValue(QStringLiteral("width"), record.width);
    s.setValue(QStringLiteral("height"), record.height);
    s.setValue(QStringLiteral("lang"), record.lang);
    s.setValue(QStringLiteral("volume"), record.volume);
    s.setValue(QStringLiteral("outfolder"), QString::fromStdString(record.outfolder));
    s.setValue(QStringLiteral("itunesexport"), record.itunesexport ? 1 : 0);
    s.setValue(QStringLiteral("phone"), record.phone);
    s.setValue(QStringLiteral("smoothedges"), record.smoothedges ? 1 : 0);
    s.endGroup();
    // Flushed to permanent storage now instead of when `s` is destroyed.
    s.sync();
}

QByteArray LoadWindowGeometry() {
    // An absent key gives an invalid variant, which converts to an empty array.
    return Store().value(QStringLiteral("Settings/geometry")).toByteArray();
}

void SaveWindowGeometry(const QByteArray& geometry) {
    QSettings s = Store();
    // An empty array removes the key, so a later load sees nothing stored.
    if (geometry.isEmpty())
        s.remove(QStringLiteral("Settings/geometry"));
    else
        s.setValue(QStringLiteral("Settings/geometry"), geometry);
}

}  // namespace kestrune
