/*
 * Checks how LoadSettings and SaveSettings use the QSettings store that Store opens. The tests
 * cover the defaults on an empty store, a save followed by a load, per-field fallback when a
 * stored value has the wrong type or range, and the separator added to the temporary folder. The
 * fixture clears the store before and after each test, so no test sees another's keys. Put writes
 * raw values under the Settings group, so a test can plant values the program would never save.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kestrune {
namespace {

// Each call opens a new handle on the same persistent store, so values written through one handle
// are read by the next; the tests rely on this to plant and inspect keys around LoadSettings and
// SaveSettings.
QSettings Store() {
    return QSettings(QStringLiteral("Quillmark"), QStringLiteral("KesTrune"));
}

class SettingsTest : public testing::Test {
  protected:
    // Clearing on both sides keeps each test independent of keys left by earlier tests or by a
    // real run of the application.
    void SetUp() override { Store().clear(); }
    void TearDown() override { Store().clear(); }
    // Writes under the same Settings group that LoadSettings reads, with any QVariant type, so
    // strings, lists and out-of-range numbers can be stored.
    static void Put(const char* name, const QVariant& v) {
        QSettings s = Store();
        s.setValue(QStringLiteral("Settings/") + QLatin1String(name), v);
    }
};

TEST_F(SettingsTest, FirstRunGivesTheDefaults) {
    TConfig c;
    // The window bounds are set to 5 beforehand to prove that loading from an empty store resets
    // them to -1 rather than leaving them alone.
    c.posx = c.posy = c.width = c.height = 5;
    LoadSettings(c);
    // The default temporary folder is Qt's temporary path with a trailing slash.
    EXPECT_EQ(c.tempfolder, (QDir::tempPath() + "/").toStdString());
    EXPECT_EQ(c.selectiontype, 0u);
    EXPECT_EQ(c.backcolor, 0x88582Eu);
    EXPECT_EQ(c.scalecolor, 0xDCDCDCu);
    EXPECT_EQ(c.wavecolor, 0xE9D9C8u);
    EXPECT_EQ(c.posx, -1);
    EXPECT_EQ(c.posy, -1);
    EXPECT_EQ(c.width, -1);
    EXPECT_EQ(c.height, -1);
    EXPECT_EQ(c.lang, -1);
    EXPECT_EQ(c.volume, -8000);
    EXPECT_EQ(c.outfolder,
              QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString());
    EXPECT_FALSE(c.itunesexport);
    EXPECT_EQ(c.phone, 0u);
    EXPECT_FALSE(c.smoothedges);
}

TEST_F(SettingsTest, SavedValuesReadBackAndColoursStayFixed) {
    TConfig c;
    LoadSettings(c);
    c.selectiontype = 1;
    c.posx = 100;
    c.posy = -1;
    c.width = 700;
    c.height = 500;
    c.lang = 7;
    c.volume = -100;
    c.outfolder = "/srv/rings, tones";
    c.itunesexport = true;
    c.phone = 1;
    c.smoothedges = true;
    c.wavecolor = 0x123456;  // never stored: loading always gives the fixed colour
    SaveSettings(c);
    {
        QSettings s = Store();
        s.beginGroup(QStringLiteral("Settings"));
        // SaveSettings writes exactly 15 keys under the group, so adding or dropping a saved
        // setting changes this count.
        EXPECT_EQ(s.childKeys().size(), 15);
        EXPECT_EQ(s.value("itunesexport").toString(), "1");
        EXPECT_EQ(s.value("phone").toString(), "1");
        EXPECT_EQ(s.value("smoothedges").toString(), "1");
        // Colours are saved as decimal text of the defaults: 0x88582E is 8935470 and 0xDCDCDC is
        // 14474460.
        EXPECT_EQ(s.value("backcolor").toString(), "8935470");
        EXPECT_EQ(s.value("scalecolor").toString(), "14474460");
    }
    TConfig d;
    LoadSettings(d);
    EXPECT_EQ(d.selectiontype, 1u);
    EXPECT_EQ(d.posx, 100);
    EXPECT_EQ(d.posy, -1);
    EXPECT_EQ(d.width, 700);
    EXPECT_EQ(d.height, 500);
    EXPECT_EQ(d.lang, 7);
    EXPECT_EQ(d.volume, -100);
    EXPECT_EQ(d.outfolder, "/srv/rings, tones");
    EXPECT_TRUE(d.itunesexport);
    EXPECT_EQ(d.phone, 1u);
    EXPECT_TRUE(d.smoothedges);
    // The 0x123456 set before the save does not come back; loading gives the fixed wave colour.
    EXPECT_EQ(d.wavecolor, 0xE9D9C8u);
}

TEST_F(SettingsTest, ValuesOfTheWrongKindFallBackToTheirDefaults) {
    Put("selectiontype", 2);
    // A stored value only counts if the whole text is an integer: "left" and "12x" both give -1
    // rather than a leading-digits parse such as 12. Meanwhile volume, stored as valid numeric
    // text, still loads, so a bad entry affects only its own field.
    Put("posx", "left");
    Put("posy", "12x");
    Put("width", "99999999999");  // beyond 32 bits
    Put("height", QStringList{"1", "2"});
    Put("volume", "-250");  // a number stored as text is still a number
    Put("itunesexport", "yes");
    Put("phone", 3);  // no such phone
    Put("smoothedges", 2);
    // An empty temporary folder and a list for the output folder both fall back to the values that
    // DefaultTempFolder and DefaultOutFolder return.
    Put("tempfolder", "");
    Put("outfolder", QStringList{"a", "b"});
    TConfig c;
    LoadSettings(c);
    EXPECT_EQ(c.selectiontype, 0u);
    EXPECT_EQ(c.posx, -1);
    EXPECT_EQ(c.posy, -1);
    EXPECT_EQ(c.width, -1);
    EXPECT_EQ(c.height, -1);
    EXPECT_EQ(c.volume, -250);
    EXPECT_FALSE(c.itunesexport);
    EXPECT_EQ(c.phone, 0u);
    EXPECT_FALSE(c.smoothedges);
    EXPECT_EQ(c.tempfolder, DefaultTempFolder());
    EXPECT_EQ(c.outfolder, DefaultOutFolder());
}

TEST_F(SettingsTest, ATemporaryFolderWithoutSeparatorGetsOne) {
    // The separator is added when loading, so /var/tmp becomes /var/tmp/, the same form as the
    // default.
    Put("tempfolder", "/var/tmp");
    TConfig c;
    LoadSettings(c);
    EXPECT_EQ(c.tempfolder, "/var/tmp/");
}

}  // namespace
}  // namespace kestrune
