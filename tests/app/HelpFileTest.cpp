// Where the window finds its user guide: beside the program in a build folder, under share/ once
// installed, and which path it names when the guide is missing.

#include "app/HelpFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tests/support/TestDir.h"

namespace kestrune::test {
namespace {

QString Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    return path;
}

TEST(HelpFileTest, BesideTheProgramOrUnderShareOnceInstalled) {
    TestDir dir;
    const QString root = QString::fromStdString(dir.file("tree"));
    const QString build = root + "/build/app", bin = root + "/usr/bin";
    QDir().mkpath(build);
    QDir().mkpath(bin);
    const QString installed = root + "/usr/share/kestrune/kestrune.html";

    // Missing: named where it belongs.
    EXPECT_EQ(HelpFileFor(build), build + "/kestrune.html");
    EXPECT_EQ(HelpFileFor(bin), installed);

    // An installation: bin/../share/kestrune.
    Touch(installed);
    EXPECT_EQ(HelpFileFor(bin), installed);
    EXPECT_EQ(HelpFileFor(bin + "/"), installed);

    // A build folder: beside the program, which wins over an installed one.
    Touch(build + "/kestrune.html");
    EXPECT_EQ(HelpFileFor(build), build + "/kestrune.html");
    Touch(bin + "/kestrune.html");
    EXPECT_EQ(HelpFileFor(bin), bin + "/kestrune.html");
}

}  // namespace
}  // namespace kestrune::test
