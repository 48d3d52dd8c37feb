#pragma once

// TVersionCheck: knows the program's own version, asks the maker's update server for the version
// published now, and tells the person at the window whether a newer one exists, offering to open
// its download address in the browser.
//
// The main window owns one checker and sets its fields right after creating it; a check runs
// only when asked for (Check). Each check downloads at most TVInfoDownload::kMaxAnswerBytes of
// the server's answer and then runs the result step, which shows at most one message through
// IUpdateDialogs.
//
// Threads: UI thread only. Check returns at once; the download runs in Qt Network and the result
// step arrives through the event loop. Checks asked for while one runs wait their turn, in order,
// without blocking the event loop: each starts only after the result step of the one before.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>

#include "update/IUpdateDialogs.h"

namespace kestrune {

class TVersionCheck;
class TVInfoDownload;

// Run with the published version text before it is compared; both strings are copies.
using TOnGetURLEvent =
    std::function<void(TVersionCheck& Sender, QString CurrentVersion, QString DownloadURL)>;

class TVersionCheck : public QObject {
    Q_OBJECT

  public:
    // The maker's update server: scheme and host of every request.
    static constexpr char kUpdateServer[] = "https://www.quillmark.com";
    // The maker's addresses the window gives URLCurrVerFile, DownloadURL and SiteName.
    static constexpr char kVersionFileAddress[] = "https://www.quillmark.com/kestrune/kestrune.xml";
    static constexpr char kDownloadAddress[] = "https://www.quillmark.com/downloads/kestrune.exe";
    static constexpr char kSiteName[] = "www.quillmark.com";

    // Reads the program's own version. `dialogs` must outlive the checker.
    explicit TVersionCheck(IUpdateDialogs& dialogs, QObject* owner = nullptr);
    // For tests only: sends the requests to `updateServer` instead of kUpdateServer.
    TVersionCheck(IUpdateDialogs& dialogs, const QUrl& updateServer, QObject* owner = nullptr);
    // Abandons a running download and the checks waiting for it; nothing more is shown.
    ~TVersionCheck() override;
    TVersionCheck(const TVersionCheck&) = delete;
    TVersionCheck& operator=(const TVersionCheck&) = delete;

    // Address of the product's version-information file; only its path goes into the request.
    QString URLCurrVerFile = QStringLiteral("https://www.quillmark.com/");
    // Shown in the new-version message after "available at ".
    QString SiteName = QStringLiteral("Quillmark");
    // Opened in the browser when the person accepts the download.
    QString DownloadURL;
    // Report a failed download (also an answer that is not a version) with an error message.
    bool FailureDlg = false;
    // Offer the download when a newer version is published.
    bool DownloadDlg = true;
    // Say so when the program is already the latest version.
    bool NoUpdatesDlg = true;
    TOnGetURLEvent OnGetURL;

    // The program's own version: four dot-separated numbers.
    const QString& FileVersion() const { return fileVersion_; }
    const QString& ProductName() const { return productName_; }
    const QString& ProductDescription() const { return productDescription_; }
    // True when the program's version record was read.
    bool VersioInfoPresent() const { return versioInfoPresent_; }

    // Starts one check in the background and returns at once. URLCurrVerFile and FailureDlg are
    // taken now; the other fields when the answer is there. A check asked for while another runs
    // starts after that one's result step.
    void Check();

    // True from Check until the result step of the last waiting check has run.
    bool IsChecking() const { return download_ != nullptr; }

  private:
    struct Request {
        QString urlCurrVerFile;
        bool failureDlg;
    };

    bool ReadVersionInfo();
    QUrl RequestAddress(const QString& urlCurrVerFile) const;
    void StartNext();
    void DownloadDone();
    void ResultStep(const TVInfoDownload& download);
    void ShowFailure(const TVInfoDownload& download);

    IUpdateDialogs& dialogs_;
    const QUrl updateServer_;
    QString fileVersion_ = QStringLiteral("0.0.0.0");
    QString productName_ = QStringLiteral("Unknown");
    QString productDescription_ = QStringLiteral("Unknown");
    bool versioInfoPresent_ = false;
    std::deque<Request> waiting_;
    // Declared before the download, whose reply it owns, so that it goes last.
    QNetworkAccessManager network_;
    std::unique_ptr<TVInfoDownload> download_;
};

}  // namespace kestrune
