#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

#include "app/RuntimeFolder.h"

namespace kestrune {

namespace {
constexpr qint64 kLongestPath = 64 * 1024;  // a line longer than this is no path
}

SingleInstance::SingleInstance(std::function<void(const QString&)> onFile)
    : lock(QStringLiteral("KESTRUNE")), onFile(std::move(onFile)) {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) return;  // nowhere safe to meet: every copy runs on its own
    socketPath = folder + QStringLiteral("/kestrune.socket");
    first = lock.Owned();
    if (!first) return;
    // A socket file left by a crashed window would stop the new one from listening.
    QLocalServer::removeServer(socketPath);
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) return;
    connect(server.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
}

SingleInstance::~SingleInstance() {
    if (server) {
        disconnect(server.get(), nullptr, this, nullptr);
        server->close();
    }
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Reads as the line arrives: the window never waits on a peer.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestPath) socket->abort();
                return;
            }
            const QString file = QString::fromUtf8(socket->readLine()).chopped(1);
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (onFile) onFile(file);
        });
    }
}

bool SingleInstance::HandOff(const QString& file, int milliseconds) {
    if (first || socketPath.isEmpty()) return false;
    const QDeadlineTimer deadline(milliseconds);
    // This copy has no window yet: waiting here keeps no one waiting.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(
                static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)))) {
            socket.write(file.toUtf8() + '\n');
            if (socket.waitForBytesWritten(2000) && socket.waitForReadyRead(5000) &&
                socket.readLine() == "ok\n")
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

}  // namespace kestrune
