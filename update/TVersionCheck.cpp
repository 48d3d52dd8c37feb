#include "update/TVersionCheck.h"

#include <QUrlQuery>
#include <exception>

#include "update/IsNewerVersion.h"
#include "update/ProgramVersion.h"
#include "update/TVInfoDownload.h"

namespace kestrune {

TVersionCheck::TVersionCheck(IUpdateDialogs& dialogs, QObject* owner)
    : TVersionCheck(dialogs, QUrl(QString::fromLatin1(kUpdateServer)), owner) {}

TVersionCheck::TVersionCheck(IUpdateDialogs& dialogs, const QUrl& updateServer, QObject* owner)
    : QObject(owner), dialogs_(dialogs), updateServer_(updateServer) {
    versioInfoPresent_ = ReadVersionInfo();
}

TVersionCheck::~TVersionCheck() = default;

bool TVersionCheck::ReadVersionInfo() {
    fileVersion_ = QString::fromLatin1(kFileVersion);
    productName_ = QString::fromLatin1(kProductName);
    productDescription_ = QString::fromLatin1(kProductDescription);
    return true;
}

QUrl TVersionCheck::RequestAddress(const QString& urlCurrVerFile) const {
    QUrl address = updateServer_;
    address.setPath(QStringLiteral("/pad/getpad.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pad"), QUrl(urlCurrVerFile).path(QUrl::FullyEncoded));
    query.addQueryItem(QStringLiteral("field"), QStringLiteral("version"));
    address.setQuery(query);
    return address;
}

void TVersionCheck::Check() {
    waiting_.push_back({URLCurrVerFile, FailureDlg});
    if (!download_) StartNext();
}

void TVersionCheck::StartNext() {
    if (waiting_.empty()) return;
    const Request next = std::move(waiting_.front());
    waiting_.pop_front();
    download_ = std::make_unique<TVInfoDownload>(network_, RequestAddress(next.urlCurrVerFile),
                                                 next.failureDlg);
    // Queued, so that the download has finished emitting before the checker replaces it.
    connect(download_.get(), &TVInfoDownload::Done, this, &TVersionCheck::DownloadDone,
            Qt::QueuedConnection);
}

void TVersionCheck::DownloadDone() {
    // download_ stays set while the result step runs (it may wait in a modal message box), so a
    // Check asked for meanwhile waits its turn.
    try {
        ResultStep(*download_);
    } catch (const std::exception& e) {
        // Nothing may escape into the event loop; the failure is shown like any other.
        dialogs_.ShowError(QString::fromUtf8(e.what()));
    }
    download_.reset();
    StartNext();
}

void TVersionCheck::ResultStep(const TVInfoDownload& download) {
    if (download.Failed()) {
        ShowFailure(download);
        return;
    }
    if (!versioInfoPresent_) return;
    const QString published = download.Text();
    if (OnGetURL) OnGetURL(*this, published, DownloadURL);
    if (!VersionWeight(published)) {
        // Not four numbers: no version could be read, which is the same as no answer.
        ShowFailure(download);
        return;
    }
    if (IsNewerVersion(published, fileVersion_)) {
        if (DownloadDlg &&
            dialogs_.ConfirmYesNo(QStringLiteral("There is a new version ") + published +
                                  QStringLiteral(" of this program\r\navailable at ") + SiteName +
                                  QStringLiteral("\r\nDo you want to download it now?"))) {
            dialogs_.OpenUrl(QUrl(DownloadURL));
        }
    } else if (NoUpdatesDlg) {
        dialogs_.ShowMessage(QStringLiteral("You already have the latest version ") + fileVersion_ +
                             QStringLiteral(" of this program"));
    }
}

void TVersionCheck::ShowFailure(const TVInfoDownload& download) {
    if (download.FailureDlg()) {
        dialogs_.ShowError(
            QStringLiteral("Could not download file version information from: \r\n") +
            URLCurrVerFile);
    }
}

}  // namespace kestrune
