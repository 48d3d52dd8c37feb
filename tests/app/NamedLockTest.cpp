/*
 * Tests that only the first lock of a name is owned, with its file present, and that a later lock
 * takes ownership once the first is destroyed.
 */
#include "app/TNamedLock.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace kestrune {
namespace {

TEST(TNamedLock, ASecondCopyRunsWithoutTheLockUntilTheFirstHasGone) {
    const QString name = QStringLiteral("KESTRUNE-test");
    {
        const TNamedLock first(name);
        EXPECT_TRUE(first.Owned());
        EXPECT_TRUE(QFileInfo::exists(first.Path()));
        const TNamedLock second(name);
        EXPECT_FALSE(second.Owned());
    }
    // Both locks above are gone with their scope, so this one is expected to own the name.
    const TNamedLock later(name);
    EXPECT_TRUE(later.Owned());
}

}  // namespace
}  // namespace kestrune
