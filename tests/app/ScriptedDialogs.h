/*
 * Stands in for the window's dialogs in tests: each call is logged to shown, and replies come from
 * queues a test fills beforehand. MessageDlg takes from answers. OpenFile, SaveFile and
 * BrowseFolder all take from the single files queue in call order, so names must be pushed in the
 * order those dialogs will appear. EffectParameter takes from values, and MessageBox only records.
 * Tests check shown through Texts and clear it between steps.
 */
#pragma once

// The window's dialogs for tests: every dialog shown is recorded, and answers come from queues
// (an empty queue answers Cancel, or nothing for the file dialogs).

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/IDialogs.h"

namespace kestrune::test {

struct ShownDialog {
    std::string kind;  // "Confirmation", "Error", "MessageBox", "OpenFile", "SaveFile", …
    std::string text;
    std::string caption;
    TMsgDlgButtons buttons = 0;
    TMsgIcon icon = TMsgIcon::None;
};

class ScriptedDialogs : public IDialogs {
  public:
    TDlgResult MessageDlg(const std::string& text, TMsgDlgType type,
                          TMsgDlgButtons buttons) override {
        const bool confirm = type == TMsgDlgType::Confirmation;
        // Only Confirmation records as "Confirmation" with the Question icon; every other type,
        // warnings included, records as "Error".
        shown.push_back({confirm ? "Confirmation" : "Error", text, confirm ? "Confirm" : "Error",
                         buttons, confirm ? TMsgIcon::Question : TMsgIcon::Error});
        // With nothing queued, a dialog whose buttons include Cancel answers Cancel, and one
        // without it, such as an OK-only error, answers OK.
        if (answers.empty()) return (buttons & mbCancel) ? TDlgResult::Cancel : TDlgResult::OK;
        const TDlgResult a = answers.front();
        answers.pop_front();
        return a;
    }
    void MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon) override {
        shown.push_back({"MessageBox", text, caption, mbOK, icon});
    }
    std::optional<std::string> OpenFile(const std::string& filter) override {
        shown.push_back({"OpenFile", filter, "", 0, TMsgIcon::None});
        return Next(files);
    }
    std::optional<std::string> SaveFile(const std::string& filter,
                                        const std::string& fileName) override {
        shown.push_back({"SaveFile", filter, fileName, 0, TMsgIcon::None});
        return Next(files);
    }
    std::optional<std::string> BrowseFolder(const std::string& caption) override {
        shown.push_back({"BrowseFolder", "", caption, 0, TMsgIcon::None});
        return Next(files);
    }
    // The three int arguments are ignored; the group is logged as the text.
    std::optional<int> EffectParameter(const std::string& caption, const std::string& group, int,
                                       int, int) override {
        shown.push_back({"EffectParameter", group, caption, 0, TMsgIcon::None});
        if (values.empty()) return std::nullopt;
        const auto v = values.front();
        values.pop_front();
        return v;
    }
    bool OpenUrl(const std::string& url) override {
        shown.push_back({"OpenUrl", url, "", 0, TMsgIcon::None});
        return viewerStarts;
    }
    void CancelCapture() override { ++captureCancels; }

    // The texts of the dialogs of one kind, in order.
    std::vector<std::string> Texts(const std::string& kind) const {
        std::vector<std::string> t;
        for (const auto& d : shown)
            if (d.kind == kind) t.push_back(d.text);
        return t;
    }

    std::vector<ShownDialog> shown;
    std::deque<TDlgResult> answers;
    std::deque<std::optional<std::string>> files;
    std::deque<std::optional<int>> values;
    int captureCancels = 0;
    // What OpenUrl answers: whether the desktop's viewer started.
    bool viewerStarts = true;

  private:
    // A queued nullopt answers like a cancelled dialog, just as an empty queue does, but it still
    // uses up its entry.
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
        if (q.empty()) return std::nullopt;
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace kestrune::test
