// The about box: the program's version, and its link, which checks the published version.
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/TAboutBox.h"
#include "app/UpdateDialogs.h"
#include "tests/app/CommandsFixture.h"
#include "update/TVersionCheck.h"

namespace kestrune::test {
namespace {

class AboutBoxTest : public CommandsTest {};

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

    // The link, and Check for Updates, which runs it: the check also says "the latest".
    EXPECT_FALSE(w.VersionCheck().IsChecking());
    w.VersionCheck().NoUpdatesDlg = false;
    emit w.AboutBox->UpdateLink->linkActivated(QStringLiteral("#update"));
    EXPECT_TRUE(w.VersionCheck().NoUpdatesDlg);
    EXPECT_TRUE(w.VersionCheck().IsChecking());
    w.VersionCheck().NoUpdatesDlg = false;
    w.UpdateAction->trigger();
    EXPECT_TRUE(w.VersionCheck().NoUpdatesDlg);
}

// The link against an update server on 127.0.0.1 that publishes the program's own version.
TEST_F(AboutBoxTest, TheLinksCheckSaysThisIsTheLatestVersion) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll();
            if (!request.contains("\r\n\r\n")) return;
            const QByteArray body = KESTRUNE_PROJECT_VERSION;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    UpdateDialogs updateDialogs(commandDialogs);
    TVersionCheck check(updateDialogs,
                        QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())));
    check.URLCurrVerFile = QString::fromLatin1(TVersionCheck::kVersionFileAddress);
    check.NoUpdatesDlg = false;
    TAboutBox box(check);
    emit box.UpdateLink->linkActivated(QStringLiteral("#update"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check.IsChecking(); }, 20000));
    EXPECT_TRUE(request.startsWith("GET /pad/getpad.php?pad=/kestrune/kestrune.xml&field=version"));
    ASSERT_EQ(commandDialogs.shown.size(), 1u);
    EXPECT_EQ(commandDialogs.shown[0].kind, "MessageBox");
    EXPECT_EQ(commandDialogs.shown[0].text, "You already have the latest version " +
                                                std::string(KESTRUNE_PROJECT_VERSION) +
                                                " of this program");
    EXPECT_EQ(commandDialogs.shown[0].icon, TMsgIcon::Question);
}

}  // namespace
}  // namespace kestrune::test
