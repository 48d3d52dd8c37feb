#include "app/PhoneSender.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace kestrune {

namespace {

constexpr const char* kTool = "kdeconnect-cli";

// The tool's full path, found on PATH as it is now; empty when it is not there.
QString Tool() {
    return QStandardPaths::findExecutable(QLatin1String(kTool));
}

// The last line the tool wrote on its error output, which says what went wrong.
QString LastLine(const QByteArray& output) {
    const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (const QString trimmed = line->trimmed(); !trimmed.isEmpty()) return trimmed;
    return {};
}

}  // namespace

PhoneSender::PhoneSender(QObject* parent) : QObject(parent) {}

PhoneSender::~PhoneSender() {
    for (QProcess* process : {listing, sending}) {
        if (!process) continue;
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        process->waitForFinished(1000);
    }
}

std::vector<PhoneSender::Device> PhoneSender::ParseDevices(const QString& listing) {
    std::vector<Device> found;
    for (const QString& raw : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const qsizetype blank = line.indexOf(u' ');
        Device device{line.left(blank), blank < 0 ? QString() : line.mid(blank + 1).trimmed()};
        // An id is the tool's own word for a phone; one that starts like an option would be
        // taken for one when it is handed back.
        if (device.id.startsWith(u'-')) continue;
        if (device.name.isEmpty()) device.name = device.id;
        found.push_back(std::move(device));
    }
    return found;
}

QProcess* PhoneSender::Run(const QString& tool, const QStringList& arguments, int timeoutMs,
                           void (PhoneSender::*ended)(QProcess*, const QString&)) {
    auto* process = new QProcess(this);
    process->setProgram(tool);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this, process, ended](int code, QProcess::ExitStatus status) {
                QString failure;
                if (status != QProcess::NormalExit)
                    failure = QStringLiteral("%1 stopped unexpectedly.").arg(QLatin1String(kTool));
                else if (code != 0) {
                    failure = LastLine(process->readAllStandardError());
                    if (failure.isEmpty())
                        failure = QStringLiteral("%1 ended with exit code %2.")
                                      .arg(QLatin1String(kTool))
                                      .arg(code);
                }
                (this->*ended)(process, failure);
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, ended](QProcess::ProcessError error) {
                // Any other error ends in `finished` as well.
                if (error == QProcess::FailedToStart)
                    (this->*ended)(process, QStringLiteral("%1 could not be started: %2")
                                                .arg(QLatin1String(kTool), process->errorString()));
            });
    // The timer belongs to the process: it goes with it.
    QTimer::singleShot(timeoutMs, process, [this, process, ended] {
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        (this->*ended)(process, QStringLiteral("KDE Connect did not answer."));
    });
    process->start();
    return process;
}

void PhoneSender::Refresh() {
    if (listing) {
        listAgain = true;
        return;
    }
    const QString tool = Tool();
    if (tool.isEmpty()) {
        SetDevices({});
        return;
    }
    listing = Run(tool, {QStringLiteral("--list-available"), QStringLiteral("--id-name-only")},
                  ListingTimeoutMs, &PhoneSender::ListingEnded);
}

void PhoneSender::ListingEnded(QProcess* process, const QString& failure) {
    if (process != listing) return;
    disconnect(process, nullptr, this, nullptr);
    listing = nullptr;
    // A tool that failed (no daemon running, say) knows of no reachable phone.
    std::vector<Device> listed;
    if (failure.isEmpty())
        listed = ParseDevices(QString::fromUtf8(process->readAllStandardOutput()));
    process->deleteLater();
    SetDevices(std::move(listed));
    if (std::exchange(listAgain, false)) Refresh();
}

void PhoneSender::SetDevices(std::vector<Device> listed) {
    if (listed == devices) return;
    devices = std::move(listed);
    emit devicesChanged();
}

bool PhoneSender::Send(const QString& file, const QString& id) {
    if (sending) return false;
    const auto device =
        std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.id == id; });
    if (device == devices.end()) return false;
    const QString tool = Tool();
    if (tool.isEmpty()) return false;
    // A full path: the tool reads a relative one from its own folder, and a name that starts
    // with "-" as an option.
    const QString path = QFileInfo(file).absoluteFilePath();
    sendingFile = path;
    sendingTo = device->name;
    sending = Run(tool, {QStringLiteral("--share"), path, QStringLiteral("--device"), id},
                  SendTimeoutMs, &PhoneSender::SendEnded);
    return true;
}

void PhoneSender::SendEnded(QProcess* process, const QString& failure) {
    if (process != sending) return;
    disconnect(process, nullptr, this, nullptr);
    sending = nullptr;
    process->deleteLater();
    emit sent(sendingFile, sendingTo, failure);
}

}  // namespace kestrune
