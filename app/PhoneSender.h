#pragma once

// "Send to phone" over KDE Connect. Where its command-line tool `kdeconnect-cli` is on PATH,
// PhoneSender asks it for the paired phones that are reachable now
// (`kdeconnect-cli --list-available --id-name-only`, one "ID NAME" line each) and sends a file to
// one of them (`kdeconnect-cli --share FILE --device ID`). Each request is a QProcess started
// with its arguments as a list (never through a shell) and reports back through a signal: the UI
// thread never waits for the tool. Without the tool there are no devices, and nothing is run.
//
// Threads: UI thread only (the processes report through the event loop).

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QProcess;

namespace kestrune {

class PhoneSender : public QObject {
    Q_OBJECT

  public:
    struct Device {
        QString id;
        QString name;  // the id when the phone gave no name
        friend bool operator==(const Device&, const Device&) = default;
    };

    // How long a listing may take before it counts as none, and a send before it counts as
    // failed (a daemon that does not answer would otherwise hold them up for good).
    static constexpr int ListingTimeoutMs = 15000;
    static constexpr int SendTimeoutMs = 120000;

    explicit PhoneSender(QObject* parent = nullptr);
    // Ends a running listing or send; neither reports any more.
    ~PhoneSender() override;
    PhoneSender(const PhoneSender&) = delete;
    PhoneSender& operator=(const PhoneSender&) = delete;

    // The devices of the last listing that ended, in the tool's order.
    const std::vector<Device>& Devices() const noexcept { return devices; }
    bool Listing() const noexcept { return listing != nullptr; }
    bool Sending() const noexcept { return sending != nullptr; }

    // Starts a listing; devicesChanged follows when the list it gives differs from Devices().
    // While one runs, another follows it once it ends. Without the tool the list is empty at
    // once. A tool that fails, or takes longer than ListingTimeoutMs, lists no device.
    void Refresh();
    // Starts sending `file` (made a full path) to the device `id`. False (nothing runs) while a
    // send runs, without the tool, or for an id the last listing did not give.
    bool Send(const QString& file, const QString& id);

    // The devices in the tool's listing: "ID NAME" lines (the name may hold blanks; an id alone
    // is named by itself); blank lines and ids that look like options are skipped.
    static std::vector<Device> ParseDevices(const QString& listing);

  signals:
    void devicesChanged();
    // A send has ended. `error` is empty when the tool reported success, else why it did not
    // (its own message, or how it ended).
    void sent(const QString& file, const QString& deviceName, const QString& error);

  private:
    // A process of `arguments` for the tool at `tool`, a child of this object, ended by the
    // time-out unless it ends first. `ended` runs once: with an empty text when the tool exited
    // with 0, else with why not.
    QProcess* Run(const QString& tool, const QStringList& arguments, int timeoutMs,
                  void (PhoneSender::*ended)(QProcess*, const QString&));
    void ListingEnded(QProcess* process, const QString& failure);
    void SendEnded(QProcess* process, const QString& failure);
    void SetDevices(std::vector<Device> listed);

    std::vector<Device> devices;
    QProcess* listing = nullptr;  // children of this object
    QProcess* sending = nullptr;
    bool listAgain = false;
    QString sendingFile;
    QString sendingTo;  // the device's name
};

}  // namespace kestrune
