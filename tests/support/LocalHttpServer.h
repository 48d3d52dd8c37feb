#pragma once

// LocalHttpServer: a small HTTP server on 127.0.0.1 for the tests of the version check. Each
// request is answered with the next scripted answer; a held answer waits for Release. It can also
// stand in as the process's HTTP proxy (Proxy), so that a request for any other address reaches
// it instead (a CONNECT for https addresses) and no test talks to a host outside the machine.
//
// Qt tests only: a header of its own, so that kestrune_testsupport links no Qt.
// Threads: the UI thread (the server runs in its event loop).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace kestrune::test {

class LocalHttpServer {
  public:
    LocalHttpServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    QUrl Address() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
    }
    // This server as an HTTP proxy (QNetworkProxy::setApplicationProxy).
    QNetworkProxy Proxy() const {
        return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                             server_.serverPort());
    }
    // The answer to the next request not yet answered: `status` (200 "OK", any other "Not
    // Found") with `body`, sent at once or, with `hold`, on Release.
    void Answer(const QByteArray& body, int status = 200, bool hold = false) {
        answers_.push_back({body, status, hold});
    }
    // Sends the held answers.
    void Release() {
        for (auto& [socket, answer] : held_) send(socket, answer);
        held_.clear();
    }
    // Stops listening: further connections are refused.
    void Close() { server_.close(); }

    // The head of each request received (request line and header fields).
    std::vector<QByteArray> requests;

  private:
    struct Scripted {
        QByteArray body;
        int status;
        bool hold;
    };

    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const auto end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                requests.push_back(buffer->left(end));
                buffer->clear();
                ASSERT_FALSE(answers_.empty()) << "an unexpected request";
                const Scripted answer = answers_.front();
                answers_.pop_front();
                if (answer.hold) {
                    held_.push_back({socket, answer});
                } else {
                    send(socket, answer);
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    static void send(QTcpSocket* socket, const Scripted& answer) {
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                      (answer.status == 200 ? " OK" : " Not Found") +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(answer.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::deque<Scripted> answers_;
    std::vector<std::pair<QTcpSocket*, Scripted>> held_;
};

}  // namespace kestrune::test
