/*
 * Builds a ringtone's path and checks, before any encoding, that the output name and folder can
 * take a file. The name check counts length the way the platform's file system does and adds the
 * hidden prefix the export writes first. The folder check proves that a file can be written by
 * creating a temporary one. SaveAsName separately decides the extension a Save As file gets.
 */
#include "app/OutputNames.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace kestrune {

namespace {

// The longest file name the file systems take, in bytes (UTF-8) here, in UTF-16 units on Windows.
constexpr qsizetype kNameMax = 255;
// An export writes the file under a hidden name first: ".~" + name.
constexpr qsizetype kPartialPrefix = 2;

// Windows refuses every character below U+0020 and its reserved punctuation. Elsewhere only NUL
// and '/' are refused.
bool RefusedCharacter(QChar c) {
#ifdef _WIN32
    return c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c);
#else
    return c.unicode() == 0 || c == u'/';
#endif
}

// Counts UTF-16 units on Windows and UTF-8 bytes elsewhere. A name of 100 'é' counts 100 there and
// 200 here.
qsizetype FileNameLength(const QString& name) {
#ifdef _WIN32
    return name.size();
#else
    return name.toUtf8().size();
#endif
}

}  // namespace

QString RingtonePath(const QString& folder, const QString& name, const QString& extension) {
    return folder + QDir::separator() + name + extension;
}

QString OutputNameProblem(const QString& name, const QString& extension) {
    if (name.isEmpty()) return QStringLiteral("Enter a name for the ringtone file.");
    for (const QChar c : name) {
        if (!RefusedCharacter(c)) continue;
        // The first refused character decides the message. Control characters get a general text,
        // as they cannot be shown inside quotes.
        if (c.unicode() < 0x20)
            return QStringLiteral(
                "A file name cannot hold control characters. Enter another name for the "
                "ringtone.");
        return QStringLiteral(
                   "A file name cannot hold \"%1\". Enter another name for the ringtone.")
            .arg(c);
    }
    // With ".m4r", a name of 250 bytes gives 2 + 254 = 256 > 255, so it is refused, even though
    // the finished name of 254 would fit.
    if (kPartialPrefix + FileNameLength(name + extension) > kNameMax)
        return QStringLiteral(
            "The name is too long for a file name. Enter a shorter name for the "
            "ringtone.");
    return {};
}

QString OutputFolderProblem(const QString& folder) {
    if (folder.isEmpty()) return QStringLiteral("No output folder is set. Choose one with Browse.");
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (!info.exists())
        return QStringLiteral(
                   "The output folder \"%1\" does not exist. Choose another one with "
                   "Browse.")
            .arg(shown);
    if (!info.isDir())
        return QStringLiteral(
                   "The output folder \"%1\" is not a folder. Choose another one with "
                   "Browse.")
            .arg(shown);
    // Permissions alone do not tell (a read-only file system, the administrator's account,
    // access lists): try to make a file there.
    QTemporaryFile probe(folder + QStringLiteral("/.~kestrune-XXXXXX"));
    // The probe file is removed again when `probe` goes out of scope at return.
    if (!probe.open())
        return QStringLiteral(
                   "No file can be written into the output folder \"%1\". Choose "
                   "another one with Browse.")
            .arg(shown);
    return {};
}

std::string SaveAsName(const std::string& chosen, const std::string& defaultExtension) {
    const auto endsWith = [&](const char* extension) { return chosen.ends_with(extension); };
    // Case matters: "tone.WAV" with a default of ".wav" becomes "tone.WAV.wav".
    if (endsWith(".wav") || endsWith(".mp3")) return chosen;
    return chosen + defaultExtension;
}

}  // namespace kestrune
