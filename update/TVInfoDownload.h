#pragma once

// TVInfoDownload: one download of the published version text, for one TVersionCheck::Check.
//
// Threads: UI thread only. Qt Network runs the transfer on its own thread and reports through the
// UI thread's event loop; nothing here blocks.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrune {

class TVInfoDownload : public QObject {
    Q_OBJECT

  public:
    // The most of the answer that is ever read; the rest is not downloaded.
    static constexpr qint64 kMaxAnswerBytes = 1024;
    // The agent name the request carries.
    static constexpr char kAgentName[] = "Check updates";

    // Starts a GET of `request` at once. `failureDlg` is the checker's FailureDlg when the check
    // was asked for; the result step reads it from here.
    TVInfoDownload(QNetworkAccessManager& network, const QUrl& request, bool failureDlg);
    // Abandons a transfer still running; Done is then never emitted.
    ~TVInfoDownload() override;
    TVInfoDownload(const TVInfoDownload&) = delete;
    TVInfoDownload& operator=(const TVInfoDownload&) = delete;

    bool IsFinished() const { return finished_; }
    // After Done: true when no byte was read or the transfer failed (no connection, an HTTP error
    // status, a time-out).
    bool Failed() const { return failed_; }
    // After Done: the first kMaxAnswerBytes bytes of the answer, one byte per character, without
    // leading and trailing blanks and control characters.
    const QString& Text() const { return text_; }
    bool FailureDlg() const { return failureDlg_; }

  signals:
    // Emitted once, when the answer is complete, kMaxAnswerBytes have arrived, or it failed.
    void Done();

  private:
    void readAvailable();
    void replyFinished();
    void finish(bool failed);
    void dropReply();

    QNetworkReply* reply_;  // owned by the network manager; released with deleteLater
    const bool failureDlg_;
    QByteArray bytes_;
    QString text_;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace kestrune
