#include "app/HelpFile.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune {

QString HelpFileFor(const QString& programDir) {
    const QDir dir(programDir);
    const QString beside = dir.filePath(QStringLiteral("kestrune.html"));
    // KESTRUNE_HELP_FROM_BIN: the installed guide's folder relative to the programs' folder.
    const QString installed =
        QDir::cleanPath(dir.filePath(QStringLiteral(KESTRUNE_HELP_FROM_BIN "/kestrune.html")));
    if (QFileInfo(beside).isFile()) return beside;
    if (QFileInfo(installed).isFile()) return installed;
    return dir.dirName() == QLatin1String("bin") ? installed : beside;
}

}  // namespace kestrune
