#pragma once

// Where the user guide, kestrune.html, lies for a program in `programDir`: beside the program in
// a build folder, or under the installation's data folder (bin/../share/kestrune) once
// installed. Any thread; it only looks at the file system.

#include <QString>

namespace kestrune {

// The guide beside the program when it is there, else the installed one when that is there.
// When neither exists: the installed path for a program in a folder named "bin", the path beside
// it otherwise, so that the message about a missing guide names where it belongs.
QString HelpFileFor(const QString& programDir);

}  // namespace kestrune
