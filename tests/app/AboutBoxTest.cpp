// The about box: the program's version, and its link, which checks the published version.
// No check leaves the machine: the window's own checker asks the maker's site through a proxy on
// 127.0.0.1, which turns the connection down; a checker of the test's asks a server on 127.0.0.1.
#include <QLabel>
#include <QNetworkProxy>
#include <QPushButton>

#include "app/TAboutBox.h"
#include "app/UpdateDialogs.h"
#include "tests/app/CommandsFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "update/TVersionCheck.h"

namespace kestrune::test {
namespace {

class AboutBoxTest : public CommandsTest {
  protected:
    // Every request of the process goes to `server` while the test runs, the window's check of
    // the maker's site included.
    void SetUp() override {
        CommandsTest::SetUp();
        QNetworkProxy::setApplicationProxy(server.Proxy());
    }
    void TearDown() override {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        CommandsTest::TearDown();
    }

    LocalHttpServer server;
};

TEST_F(AboutBoxTest, ShowsTheVersionNotModallyAndItsLinkStartsACheck) {
    Tmainform& w = StartCommands();
    ASSERT_NE(w.AboutBox, nullptr);
    EXPECT_FALSE(w.AboutBox->isVisible());
    QTest::mouseClick(w.AboutButton, Qt::LeftButton);
    EXPECT_TRUE(w.AboutBox->isVisible());
    EXPECT_FALSE(w.AboutBox->isModal());
    EXPECT_EQ(w.AboutBox->ProductLabel->text(), "Kestrune");
    EXPECT_EQ(w.AboutBox->VersionLabel->text(),
              QStringLiteral("Product Version: ") + w.VersionCheck().FileVersion());
    EXPECT_EQ(w.VersionCheck().FileVersion(), QStringLiteral(KESTRUNE_PROJECT_VERSION));
    EXPECT_TRUE(w.AboutBox->UpdateLink->text().contains(QStringLiteral("Check for updates...")));
    // A second click shows the same box.
    QTest::mouseClick(w.AboutButton, Qt::LeftButton);
    EXPECT_EQ(w.findChildren<TAboutBox*>().size(), 1);

    // The link, and Check for Updates, which runs it: the check also says "the latest". Both
    // checks ask the maker's site over https, which the proxy refuses: each reports the failure.
    server.Answer("", 403);
    server.Answer("", 403);
    EXPECT_FALSE(w.VersionCheck().IsChecking());
    w.VersionCheck().NoUpdatesDlg = false;
    emit w.AboutBox->UpdateLink->linkActivated(QStringLiteral("#update"));
    EXPECT_TRUE(w.VersionCheck().NoUpdatesDlg);
    EXPECT_TRUE(w.VersionCheck().IsChecking());
    w.VersionCheck().NoUpdatesDlg = false;
    w.UpdateAction->trigger();
    EXPECT_TRUE(w.VersionCheck().NoUpdatesDlg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.VersionCheck().IsChecking(); }, 20000));

    ASSERT_EQ(server.requests.size(), 2u);
    for (const QByteArray& request : server.requests)
        EXPECT_TRUE(request.startsWith("CONNECT www.quillmark.com:443 HTTP/1.1\r\n"))
            << request.constData();
    const std::string failure = "Could not download file version information from: \r\n" +
                                std::string(TVersionCheck::kVersionFileAddress);
    EXPECT_EQ(commandDialogs.Texts("Error"), (std::vector<std::string>{failure, failure}));
}

// The link against an update server on 127.0.0.1 that publishes the program's own version.
TEST_F(AboutBoxTest, TheLinksCheckSaysThisIsTheLatestVersion) {
    // Qt sends a request for a loopback address straight there, past the proxy.
    server.Answer(KESTRUNE_PROJECT_VERSION);
    UpdateDialogs updateDialogs(commandDialogs);
    TVersionCheck check(updateDialogs, server.Address());
    check.URLCurrVerFile = QString::fromLatin1(TVersionCheck::kVersionFileAddress);
    check.NoUpdatesDlg = false;
    TAboutBox box(check);
    emit box.UpdateLink->linkActivated(QStringLiteral("#update"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check.IsChecking(); }, 20000));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].startsWith(
        "GET /pad/getpad.php?pad=/kestrune/kestrune.xml&field=version HTTP/1.1\r\n"));
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].kind, "MessageBox");
    EXPECT_EQ(commandDialogs.shown[0].text, "You already have the latest version " +
                                                std::string(KESTRUNE_PROJECT_VERSION) +
                                                " of this program");
    EXPECT_EQ(commandDialogs.shown[0].icon, TMsgIcon::Question);
}

}  // namespace
}  // namespace kestrune::test
