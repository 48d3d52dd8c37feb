// The memory that copying a long selection to the system clipboard takes, as Ctrl+A, Ctrl+C do
// in the window: a document over a stereo working file (bench_store make), all of it copied
// through the window's clipboard (QtClipboard, on Qt's offscreen platform), which then holds it.
// Then the memory that pasting it takes, as Ctrl+V does: into a new one-second stereo document
// at the copy's rate (44100 Hz), and into one at 48000 Hz, where the paste resamples.
//   bench_clipboard SRC
// SRC is copied first and left untouched. Prints, in MB: the wave data on the clipboard, the
// resident memory before the copy, its peak during the copy, and what stays resident after it;
// then for each paste the resident memory before it and its peak during it.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/QtClipboard.h"
#include "document/Twavefile.h"
#include "platform/Config.h"
#include "tests/support/DocumentAccess.h"
#include "tests/support/WavFixture.h"

using namespace kestrune;

namespace {

struct NoWindow : IDocumentUI {
    void ShowError(const std::string& m) override {
        std::fprintf(stderr, "error: %s\n", m.c_str());
    }
    void ShowWarning(const std::string& t, const std::string&) override {
        std::fprintf(stderr, "warning: %s\n", t.c_str());
    }
    void CancelCapture() override {}
};

// A "Name:   123 kB" line of /proc/self/status, in MB.
double StatusMb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024;
    return -1;
}

// Pastes the clipboard into a new one-second stereo document at `rate` Hz. Prints the resident
// memory before the paste and its peak during it, and checks the pasted length; false when it is
// not `copied` frames at that rate.
bool MeasurePaste(UiQueue& ui, IDocumentUI& window, IClipboard& clipboard, std::uint32_t rate,
                  std::uint32_t copied) {
    const std::string work = config.tempfolder + "bench-clipboard-paste.wav";
    kestrune::test::WriteWav(work, 2, std::vector<std::int16_t>(2 * rate), rate);
    Twavefile doc(ui, window, &clipboard);
    doc.SetKeepsHistory(false);
    TwavefileTestAccess::Adopt(doc, work);
    TwavefileTestAccess::Run(doc, TOperation::RebuildIndex);
    WaitIdle(ui, doc, 600);
    const double before = StatusMb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    doc.Paste(doc.Frames());
    WaitIdle(ui, doc, 3600);
    const double peak = StatusMb("VmHWM");
    const std::uint64_t expected = (2 * std::uint64_t{copied} * rate + 44100) / (2 * 44100);
    const bool whole = doc.Frames() == rate + expected;
    if (!whole)
        std::fprintf(stderr, "the paste at %u Hz gave %u frames, not %llu\n", rate,
                     doc.Frames() - rate, static_cast<unsigned long long>(expected));
    std::printf(" paste-%u-before-mb=%.1f paste-%u-peak-rss-mb=%.1f", rate, before, rate, peak);
    doc.Close();
    std::filesystem::remove(work);
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_clipboard SRC\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const std::string work = config.tempfolder + "bench-clipboard-f0.wav";
    std::filesystem::copy_file(argv[1], work, std::filesystem::copy_options::overwrite_existing);
    UiQueue ui;
    NoWindow window;
    QtClipboard clipboard;
    int status = 0;
    {
        Twavefile doc(ui, window, &clipboard);
        TwavefileTestAccess::Adopt(doc, work);
        TwavefileTestAccess::Run(doc, TOperation::RebuildIndex);
        WaitIdle(ui, doc, 600);
        doc.SetClipboardLimit(std::uint64_t{1} << 32);  // a 3-hour document is more than 1 GiB
        const double before = StatusMb("VmRSS");
        // From here VmHWM is the peak of the copy alone ("5" resets it to the current size).
        std::ofstream("/proc/self/clear_refs") << "5";
        doc.Copy(0, doc.Frames());
        WaitIdle(ui, doc, 600);
        const double peak = StatusMb("VmHWM");
        const double after = StatusMb("VmRSS");
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const qsizetype bytes = data ? data->data(QtClipboard::WaveMime).size() : 0;
        if (bytes !=
            static_cast<qsizetype>(44 + std::uint64_t{doc.Frames()} * doc.Channels() * 2)) {
            std::fprintf(stderr, "the clipboard does not hold the whole document\n");
            status = 1;
        }
        std::printf("wave-mb=%.1f before-mb=%.1f peak-rss-mb=%.1f rss-after-mb=%.1f",
                    static_cast<double>(bytes) / (1024 * 1024), before, peak, after);
        const std::uint32_t copied = doc.Frames();
        doc.Close();
        for (const std::uint32_t rate : {44100u, 48000u})
            if (!MeasurePaste(ui, window, clipboard, rate, copied)) status = 1;
        std::printf("\n");
    }
    std::filesystem::remove(work);
    return status;
}
