#include "update/TVInfoDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrune {

namespace {

// A server that accepts the connection and then says nothing must not keep a check alive.
constexpr int kTransferTimeoutMs = 30000;

// The bytes as 8-bit text, without blanks and control characters (all bytes up to 0x20) at
// either end.
QString TrimmedText(const QByteArray& bytes) {
    qsizetype first = 0;
    qsizetype end = bytes.size();
    while (first < end && static_cast<unsigned char>(bytes[first]) <= 0x20) ++first;
    while (end > first && static_cast<unsigned char>(bytes[end - 1]) <= 0x20) --end;
    return QString::fromLatin1(bytes.constData() + first, end - first);
}

}  // namespace

TVInfoDownload::TVInfoDownload(QNetworkAccessManager& network, const QUrl& request, bool failureDlg)
    : failureDlg_(failureDlg) {
    QNetworkRequest r(request);
    r.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kAgentName));
    r.setTransferTimeout(kTransferTimeoutMs);
    reply_ = network.get(r);
    // Qt stops taking data off the socket once this much waits unread.
    reply_->setReadBufferSize(kMaxAnswerBytes);
    connect(reply_, &QIODevice::readyRead, this, &TVInfoDownload::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, &TVInfoDownload::replyFinished);
}

TVInfoDownload::~TVInfoDownload() {
    dropReply();
}

void TVInfoDownload::readAvailable() {
    if (finished_) return;
    bytes_ += reply_->read(kMaxAnswerBytes - bytes_.size());
    if (bytes_.size() >= kMaxAnswerBytes) finish(false);
}

void TVInfoDownload::replyFinished() {
    readAvailable();
    if (finished_) return;
    finish(reply_->error() != QNetworkReply::NoError || bytes_.isEmpty());
}

void TVInfoDownload::finish(bool failed) {
    finished_ = true;
    failed_ = failed;
    text_ = TrimmedText(bytes_);
    dropReply();
    emit Done();
}

void TVInfoDownload::dropReply() {
    if (!reply_) return;
    // Disconnect first: abort() reports synchronously, and this object may be going away.
    disconnect(reply_, nullptr, this, nullptr);
    reply_->abort();
    // The reply may be in the middle of emitting the signal that brought us here.
    reply_->deleteLater();
    reply_ = nullptr;
}

}  // namespace kestrune
