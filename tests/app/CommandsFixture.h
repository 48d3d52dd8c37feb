#pragma once

// The window's commands under test: the window fixture, plus dialogs in which the effect
// parameter dialog is the real one (typed into by the test while it is up) and the Save As dialog
// reports a scripted choice of file type, and ffprobe's view of a written file.

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/QtDialogs.h"
#include "app/Tfilterform.h"
#include "tests/app/WindowFixture.h"

namespace kestrune::test {

// What the real effect dialog showed when it came up.
struct EffectShown {
    std::string caption;
    std::string group;
    std::string proposed;
};

class CommandDialogs : public ScriptedDialogs {
  public:
    // The effect dialog is the program's own, modal; the test's script types the next text of
    // Type into it and presses OK ("": OK on the proposal; nullopt: Cancel).
    std::optional<int> EffectParameter(const std::string& caption, const std::string& group,
                                       int value, int maximum, int minimum) override {
        std::optional<std::string> typed;
        if (!typed_.empty()) {
            typed = typed_.front();
            typed_.pop_front();
        }
        QTimer::singleShot(0, [this, typed] {
            auto* form = qobject_cast<Tfilterform*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "no effect dialog is up";
                return;
            }
            auto* edit = form->findChild<QSpinBox*>(QStringLiteral("ValueEdit"));
            effects.push_back(
                {form->windowTitle().toStdString(),
                 form->findChild<QGroupBox*>(QStringLiteral("ValueName"))->title().toStdString(),
                 edit->text().toStdString()});
            if (!typed) {
                QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                                  Qt::LeftButton);
                return;
            }
            if (!typed->empty()) {
                QTest::keyClick(edit, Qt::Key_Backspace);  // the proposal is selected
                QTest::keyClicks(edit, QString::fromStdString(*typed));
            }
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("OkButton")),
                              Qt::LeftButton);
        });
        return real.EffectParameter(caption, group, value, maximum, minimum);
    }
    void Type(std::optional<std::string> text) { typed_.push_back(std::move(text)); }

    // Save As: reports the scripted filter entries as picked, then answers like SaveFile.
    std::optional<std::string> SaveFileTyped(const std::string& filter, const std::string& fileName,
                                             const std::function<void(int)>& typeChanged) override {
        for (const int index : typePicks) typeChanged(index);
        typePicks.clear();
        return SaveFile(filter, fileName);
    }

    // Runs when a plain message box comes up (before it is recorded as shown).
    void MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon) override {
        if (onMessage) onMessage(text);
        ScriptedDialogs::MessageBox(text, caption, icon);
    }

    std::vector<EffectShown> effects;
    std::vector<int> typePicks;
    std::function<void(const std::string&)> onMessage;

  private:
    QtDialogs real;
    std::deque<std::optional<std::string>> typed_;
};

class CommandsTest : public WindowTest {
  protected:
    // Builds and shows the window with `commandDialogs`.
    Tmainform& StartCommands(const QStringList& arguments = {}) {
        form = std::make_unique<Tmainform>(commandDialogs, arguments);
        form->show();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Shortcuts reach only the active window.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        WaitIdle();
        return *form;
    }

    // A key pressed in the window, where the focus is. The event loop does not run afterwards,
    // so an operation the key starts cannot end before the caller looks.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The offscreen platform has no window manager to hand the activation back to the
        // window once the progress dialog has gone.
        if (QApplication::activeWindow() != form.get()) {
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
            // The focus comes back with the activation's own events.
            QTest::qWait(20);
        }
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    // A sample of the document's audio.
    std::int16_t Sample(std::uint32_t frame, std::uint16_t channel = 0) {
        Twavefile& d = form->Document();
        return d.Current()->getwave(frame * d.Channels() + channel);
    }

    // What ffprobe says of the first audio stream of `path`: codec_name, profile, sample_rate,
    // channels and duration_ts (in the stream's time base). Empty when it is no audio file.
    static std::map<std::string, std::string> Probe(const std::string& path) {
        const std::string cmd =
            "ffprobe -v error -select_streams a:0 -show_entries "
            "stream=codec_name,profile,sample_rate,channels,duration_ts -of default=nw=1 '" +
            path + "' 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
        std::map<std::string, std::string> out;
        char line[256];
        while (p && std::fgets(line, sizeof line, p.get())) {
            std::string l(line);
            while (!l.empty() && l.back() == '\n') l.pop_back();
            const auto eq = l.find('=');
            if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
        }
        return out;
    }

    CommandDialogs commandDialogs;
};

}  // namespace kestrune::test
