// kestrune-render: draws an audio file the way the waveform view shows it and writes the picture.
//
//   kestrune-render FILE OUT.png [--width W] [--height H] [--select START END] [--cursor TIME]
//                  [--range START END]
//
// Times are minutes:seconds.milliseconds, as kestrune-cli takes them ("0:30.000"). The file is
// loaded into a real document and shown in a view of W × H pixels (800 × 250 by default), whole
// or over the time range asked for, with the selection and cursor asked for; the view's
// composite layer is saved. Needs no display:
// Qt's offscreen platform and SDL's dummy sound driver are used unless others are set.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/IDocumentUI.h"
#include "document/TimeText.h"
#include "document/Twavefile.h"
#include "platform/UiQueue.h"
#include "view/TWaveView.h"

namespace {

using namespace kestrune;

// Reports document errors and warnings on standard error, so loading problems show up without any
// window.
class ConsoleWindow : public IDocumentUI {
  public:
    void ShowError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    // Only the warning text is printed; the second string is ignored.
    void ShowWarning(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    // A no-op, because this tool never captures audio.
    void CancelCapture() override {}
};

// Returns 2 so that a usage error can be told apart from the status 1 that main returns when
// loading or saving fails.
int Usage() {
    std::fprintf(stderr,
                 "usage: kestrune-render FILE OUT.png [--width W] [--height H] "
                 "[--select START END] [--cursor TIME] [--range START END]\n"
                 "       times as minutes:seconds.milliseconds, e.g. 0:30.000\n");
    return 2;
}

// Takes only a whole decimal number from 1 to 16384. Trailing characters are rejected through the
// end check, so "800px" fails, and so do an empty string and "0".
std::optional<int> ParseSize(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 16384) return std::nullopt;
    return static_cast<int>(v);
}

// Prints the reason here so callers can simply stop. The empty optional is passed through
// unchanged.
std::optional<std::uint32_t> ParseTime(const char* option, const std::string& text) {
    const auto ms = TimeTextToMs(text);
    if (!ms)
        std::fprintf(stderr,
                     "%s: \"%s\" is not a time; write minutes:seconds.milliseconds, "
                     "e.g. 0:30.000\n",
                     option, text.c_str());
    return ms;
}

struct Options {
    std::string file;
    std::string out;
    int width = 800;
    int height = 250;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> selectMs;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> rangeMs;
    std::optional<std::uint32_t> cursorMs;
};

// Options and the two positional paths may come in any order. A repeated option overwrites the
// earlier value, so "--width 100 --width 200" gives a width of 200.
std::optional<Options> ParseArguments(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // need(n) tells whether n more arguments follow the current one. With argc 4 and i 2,
        // need(2) asks whether 4 < 4, which is false.
        const auto need = [&](int n) { return i + n < argc; };
        if (a == "--width" || a == "--height") {
            if (!need(1)) return std::nullopt;
            const auto v = ParseSize(argv[++i]);
            if (!v) {
                std::fprintf(stderr, "%s: give a number of pixels from 1 to 16384\n", a.c_str());
                return std::nullopt;
            }
            (a == "--width" ? o.width : o.height) = *v;
        } else if (a == "--select" || a == "--range") {
            // Both times are parsed before either is checked, so a bad start and a bad end are
            // each reported.
            if (!need(2)) return std::nullopt;
            const auto s = ParseTime(a.c_str(), argv[++i]);
            const auto e = ParseTime(a.c_str(), argv[++i]);
            if (!s || !e) return std::nullopt;
            (a == "--select" ? o.selectMs : o.rangeMs) = std::make_pair(*s, *e);
        } else if (a == "--cursor") {
            if (!need(1)) return std::nullopt;
            o.cursorMs = ParseTime("--cursor", argv[++i]);
            if (!o.cursorMs) return std::nullopt;
        } else if (a.starts_with("--")) {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return std::nullopt;
        } else {
            positional.push_back(a);
        }
    }
    // Anything other than exactly FILE and OUT.png falls through to Usage.
    if (positional.size() != 2) return std::nullopt;
    o.file = positional[0];
    o.out = positional[1];
    return o;
}

}  // namespace

// Arguments are checked before Qt starts. The environment defaults below are set with overwrite 0,
// so values the user already set are kept, and they must be set before QApplication reads them.
int main(int argc, char** argv) {
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) return Usage();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    QApplication app(argc, argv);

    UiQueue ui;
    ConsoleWindow window;
    Twavefile doc(ui, window);
    std::error_code ec;
    // If the path cannot be made absolute, the path as given is used instead. The loop after Open
    // pumps the UI queue every 20 ms until loading ends.
    const std::string full = std::filesystem::absolute(options->file, ec).string();
    doc.Open(ec ? options->file : full);
    while (doc.Busy()) ui.waitAndProcess(std::chrono::milliseconds(20));
    int status = 0;
    if (!doc.Ready()) {
        std::fprintf(stderr, "%s: could not load the file\n", options->file.c_str());
        status = 1;
    } else {
        // The view is only built when the document is Ready, so it never attaches to a half-loaded
        // file.
        TWaveView view(ui);
        view.resize(options->width, options->height);
        view.document = &doc;
        view.AttachDocument(doc);
        // The range and cursor are given in milliseconds and are turned into frames by the view's
        // own conversion.
        if (options->rangeMs)
            view.SetRange(view.MsToFrames(options->rangeMs->first),
                          view.MsToFrames(options->rangeMs->second));
        if (options->selectMs)
            view.SetSelectionMs(options->selectMs->first, options->selectMs->second, true);
        if (options->cursorMs) view.SetCursorFrame(view.MsToFrames(*options->cursorMs));
        // The picture is repainted once, after every setting is applied, and then the composite
        // layer is written as PNG.
        view.Repaint();
        if (!view.compositeLayer().save(QString::fromStdString(options->out), "PNG")) {
            std::fprintf(stderr, "%s: could not write the picture\n", options->out.c_str());
            status = 1;
        }
    }
    // Close runs on both the success path and the failure path.
    doc.Close();
    return status;
}
