#include "update/IsNewerVersion.h"

#include "update/TVersionCheck.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

struct VersionCase {
    const char* published;
    const char* own;
    bool newer;
};

TEST(IsNewerVersion, ComparesWeightedParts) {
    const VersionCase cases[] = {
        {"1.2.3.5", "1.2.3.4", true},       {"1.2.3.4", "1.2.3.4", false},
        {"1.2.3.3", "1.2.3.4", false},      {"1.3.0.0", "1.2.99.99", true},  // 1030000 > 1029999
        {"1.2.3.150", "1.2.4.0", true},  // the 150 spills into the third place
        {"2.0.0.0", "1.99.99.99", true},    {"0.9.9.9", "1.0.0.0", false},
        {"01.002.0.0", "1.2.0.0", false},    // leading zeros are the same number
        {"3000.0.0.0", "2999.0.0.0", true},  // beyond 32-bit weights
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.published), QString::fromLatin1(c.own)),
                  c.newer)
            << c.published << " against " << c.own;
    }
}

TEST(IsNewerVersion, TextsThatAreNotFourNumbersAreNeverNewer) {
    // Signs, blanks, empty fields and field counts other than four are all rejected. 2147483648 is
    // one past the largest signed 32-bit value, so the first field must fit in one.
    const char* const notVersions[] = {
        "",         "2",        "2.0",      "2.0.0",   "2.0.0.0.0",        "2.0.0.",
        ".2.0.0",   "2..0.0",   "2.0.0.x",  "a.b.c.d", "-2.0.0.0",         "+2.0.0.0",
        " 2.0.0.0", "2.0.0.0 ", "2.0 .0.0", "<html>",  "2147483648.0.0.0", "99999999999.0.0.0",
    };
    for (const char* text : notVersions) {
        const QString t = QString::fromLatin1(text);
        EXPECT_FALSE(VersionWeight(t).has_value()) << '"' << text << '"';
        EXPECT_FALSE(IsNewerVersion(t, QStringLiteral("1.0.0.0"))) << '"' << text << '"';
        EXPECT_FALSE(IsNewerVersion(QStringLiteral("9.0.0.0"), t)) << '"' << text << '"';
    }
    // The largest accepted first field, times 1000000, needs a 64-bit weight.
    EXPECT_EQ(VersionWeight(QStringLiteral("2147483647.0.0.0")), 2147483647LL * 1000000);
}

// The window's about box and every check compare with this.
TEST(TVersionCheck, OwnVersionComesFromTheProject) {
    // Stub dialogs that answer No and show nothing; only the version data is under test.
    struct NoDialogs : IUpdateDialogs {
        void ShowError(const QString&) override {}
        bool ConfirmYesNo(const QString&) override { return false; }
        void ShowMessage(const QString&) override {}
        void OpenUrl(const QUrl&) override {}
    } dialogs;
    const TVersionCheck checker(dialogs);
    // KESTRUNE_PROJECT_VERSION must itself be a valid four-field version, as the next line checks.
    EXPECT_EQ(checker.FileVersion().toStdString(), KESTRUNE_PROJECT_VERSION);
    EXPECT_TRUE(VersionWeight(checker.FileVersion()).has_value());
    EXPECT_EQ(checker.ProductName().toStdString(), "Kestrune");
    EXPECT_TRUE(checker.VersioInfoPresent());
}

}  // namespace
}  // namespace kestrune
