// Whole version checks against an HTTP server that the test runs on 127.0.0.1, with the dialogs
// answered from a script.
#include "update/TVersionCheck.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <memory>
#include <vector>

#include "tests/support/LocalHttpServer.h"
#include "update/IsNewerVersion.h"
#include "update/TVInfoDownload.h"

// Lets GoogleTest show QString values in its messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kestrune {
namespace {

using test::LocalHttpServer;

// Records what the checker shows, in order, and answers the Yes/No question from a script.
class ScriptedDialogs : public IUpdateDialogs {
  public:
    // Every dialog is recorded as a prefixed line, so a test can compare the whole sequence with
    // one vector.
    void ShowError(const QString& text) override { record("error: " + text); }
    bool ConfirmYesNo(const QString& text) override {
        record("confirm: " + text);
        // The scripted answer applies to every confirmation until a test changes it.
        return answerYes;
    }
    void ShowMessage(const QString& text) override { record("message: " + text); }
    void OpenUrl(const QUrl& url) override { record("open: " + url.toString()); }

    bool answerYes = false;
    std::vector<QString> shown;

  private:
    void record(const QString& what) {
        // Dialogs must come on the application's thread, even when the download finishes
        // elsewhere.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread())
            << what.toStdString();
        shown.push_back(what);
    }
};

const QString kVersionFile = QString::fromLatin1(TVersionCheck::kVersionFileAddress);
const QString kDownload = QString::fromLatin1(TVersionCheck::kDownloadAddress);
// The expected failure text, including the CR LF that the checker puts before the address.
const QString kFailure =
    QStringLiteral("error: Could not download file version information from: \r\n") + kVersionFile;

class VersionCheckTest : public testing::Test {
  protected:
    // server and dialogs are declared before checker, so they exist when it is built from them and
    // outlive it when the fixture is destroyed.
    VersionCheckTest() : checker(std::make_unique<TVersionCheck>(dialogs, server.Address())) {
        checker->URLCurrVerFile = kVersionFile;
        checker->DownloadURL = kDownload;
        checker->SiteName = QString::fromLatin1(TVersionCheck::kSiteName);
        // Both flags are on by default here. Tests that need quiet failures or no offer turn them
        // off.
        checker->FailureDlg = true;
        checker->DownloadDlg = true;
    }

    // Runs one check to its end and returns what it showed.
    std::vector<QString> CheckOnce() {
        // Cleared so that only this check's dialogs are returned.
        dialogs.shown.clear();
        checker->Check();
        // Check returns at once and leaves the request running, so IsChecking must already be
        // true.
        EXPECT_TRUE(checker->IsChecking());
        // qWaitFor keeps the event loop running, so the network reply and the dialogs can arrive.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !checker->IsChecking(); }, 20000));
        return dialogs.shown;
    }

    static QString NewOffer(const QString& version) {
        return "confirm: There is a new version " + version +
               " of this program\r\navailable at www.quillmark.com\r\n"
               "Do you want to download it now?";
    }
    QString Latest() const {
        return "message: You already have the latest version " + checker->FileVersion() +
               " of this program";
    }
    // A published version above or below the program's own.
    QByteArray Newer() const {
        return QByteArray::number(checker->FileVersion().section('.', 0, 0).toInt() + 1) + ".0.0.0";
    }

    LocalHttpServer server;
    ScriptedDialogs dialogs;
    std::unique_ptr<TVersionCheck> checker;
};

TEST_F(VersionCheckTest, NewerVersionOffersTheDownloadAndOpensItOnYes) {
    QStringList seen;
    // The callback must receive the checker itself, the published version and the download
    // address.
    checker->OnGetURL = [&](TVersionCheck& sender, QString current, QString download) {
        EXPECT_EQ(&sender, checker.get());
        seen << current << download;
    };
    // Blank lines and spaces around the version are trimmed, since the offer and the callback see
    // the bare number.
    server.Answer("\r\n  " + Newer() + " \r\n");
    dialogs.answerYes = true;
    EXPECT_EQ(CheckOnce(), (std::vector<QString>{NewOffer(Newer()), "open: " + kDownload}));
    EXPECT_EQ(seen, (QStringList{QString::fromLatin1(Newer()), kDownload}));

    ASSERT_EQ(server.requests.size(), 1u);
    const QByteArray& request = server.requests[0];
    // The request path and User-Agent are pinned so that the server side's query format stays
    // fixed.
    EXPECT_TRUE(request.startsWith(
        "GET /pad/getpad.php?pad=/kestrune/kestrune.xml&field=version HTTP/1.1\r\n"))
        << request.constData();
    EXPECT_TRUE(request.contains("\r\nUser-Agent: Check updates")) << request.constData();

    // No: nothing opened.
    server.Answer(Newer());
    dialogs.answerYes = false;
    EXPECT_EQ(CheckOnce(), std::vector<QString>{NewOffer(Newer())});
    // DownloadDlg off: a newer version is not offered, nor called the latest.
    checker->DownloadDlg = false;
    server.Answer(Newer());
    // With DownloadDlg off, a newer version yields no dialog at all.
    EXPECT_EQ(CheckOnce(), std::vector<QString>{});
}

TEST_F(VersionCheckTest, SameOrOlderVersionSaysItIsTheLatest) {
    // Both an equal version and a far older one count as not newer.
    for (const QByteArray& published : {checker->FileVersion().toLatin1(), QByteArray("0.0.0.0")}) {
        checker->NoUpdatesDlg = true;
        server.Answer(published);
        EXPECT_EQ(CheckOnce(), std::vector<QString>{Latest()}) << published.constData();
        checker->NoUpdatesDlg = false;
        server.Answer(published);
        EXPECT_EQ(CheckOnce(), std::vector<QString>{}) << published.constData();
    }
}

TEST_F(VersionCheckTest, NoAnswerIsReportedOnlyWithFailureDlg) {
    struct Case {
        const char* what;
        QByteArray body;
        int status;
    };
    // Each body is either an HTTP failure or text that VersionWeight rejects.
    const Case cases[] = {
        {"empty answer", "", 200},
        {"an HTTP error", Newer(), 404},
        {"garbage", "<html><body>Not here</body></html>", 200},
        {"blanks only", " \r\n\t ", 200},
        {"three numbers", "9.0.0", 200},
        {"five numbers", "9.0.0.0.0", 200},
        {"a letter", "9.0.x.0", 200},
        {"a number too large", "99999999999.0.0.0", 200},
        {"binary", QByteArray("9\0.0.0.0\xff", 10), 200},
    };
    for (const Case& c : cases) {
        for (const bool failureDlg : {true, false}) {
            checker->FailureDlg = failureDlg;
            // Every pass consumes one scripted answer, so each case queues its own.
            server.Answer(c.body, c.status);
            EXPECT_EQ(CheckOnce(),
                      failureDlg ? std::vector<QString>{kFailure} : std::vector<QString>{})
                << c.what << (failureDlg ? " with" : " without") << " FailureDlg";
        }
    }
    // No server at all.
    server.Close();
    checker->FailureDlg = true;
    EXPECT_EQ(CheckOnce(), std::vector<QString>{kFailure});
    checker->FailureDlg = false;
    EXPECT_EQ(CheckOnce(), std::vector<QString>{});
}

TEST_F(VersionCheckTest, ReadsOnlyTheFirst1024BytesOfTheAnswer) {
    // Read whole, this answer would not be a version; its first 1024 bytes are.
    const QByteArray padded = Newer() + QByteArray(1024 - Newer().size(), ' ');
    server.Answer(padded + "x");
    EXPECT_EQ(CheckOnce(), std::vector<QString>{NewOffer(Newer())});
    // A 4 MiB tail is ignored too, and the check still ends within the wait.
    server.Answer(padded + QByteArray(4 << 20, 'x'));
    EXPECT_EQ(CheckOnce(), std::vector<QString>{NewOffer(Newer())});
    // And a version that starts after the first 1024 bytes is never seen.
    server.Answer(QByteArray(1024, ' ') + Newer());
    EXPECT_EQ(CheckOnce(), std::vector<QString>{kFailure});
}

TEST_F(VersionCheckTest, SecondCheckWaitsForTheFirstWithoutBlocking) {
    // The first answer is held until Release, keeping the first check in flight.
    server.Answer(Newer(), 200, /*hold=*/true);
    server.Answer(checker->FileVersion().toLatin1());
    checker->Check();
    // The second Check is called while the first is still running.
    checker->Check();
    // The event loop keeps running: the first request arrives, the second is not sent yet.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requests.size() == 1; }, 20000));
    // Gives a wrongly sent second request time to reach the server before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());

    server.Release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !checker->IsChecking(); }, 20000));
    EXPECT_EQ(server.requests.size(), 2u);
    // The first check's offer is refused (answerYes is false), then the queued second check finds
    // the program's own version and reports it as the latest.
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{NewOffer(Newer()), Latest()}));
}

TEST_F(VersionCheckTest, DestroyingTheCheckerAbandonsARunningCheck) {
    server.Answer(Newer(), 200, /*hold=*/true);
    checker->Check();
    checker->Check();
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requests.size() == 1; }, 20000));
    // Destroyed while its request is held and a second check is queued. Neither the late reply nor
    // the queued check may show anything or send a request.
    checker.reset();
    server.Release();
    QTest::qWait(200);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(server.requests.size(), 1u);
}

}  // namespace
}  // namespace kestrune
