#pragma once

// Tmainform: Kestrune's one main window and the composition root of the program. It builds the
// layout, owns the UI-thread hand-off, the clipboard, the document, the waveform view and the
// window's state objects (members in build order, so destroyed in reverse), and wires their
// events to its handlers. Its state lives in those objects, each in its own file:
//   - SelectionModel: the selection in frames; the view, the time fields, the box and the
//     selected-length label show it (TmainformSelection.cpp presents it);
//   - CommandState: every command's enabled state, derived from the window's situation by one
//     function and applied by RefreshCommands whenever the situation changes;
//   - PlaybackControl: playing, looping or stopped (the Space key follows it);
//   - EdgeCleaner: snapping and trimming the selection's edges beside the window;
//   - RingtoneExport: "Create!" from the request to the iTunes hand-off;
//   - PhoneSender: the phones KDE Connect reaches, and "Send to phone";
//   - UnsavedChanges: the save question before a document goes, continuing after the save;
//   - WindowPlacement: the window's stored geometry.
//
// Every command is a QAction member named after it (objectName too), with a handler named after
// it with Execute appended; buttons are their action's widgets. Shortcuts of enabled actions
// work anywhere in the window and win over the focused control. Space always belongs to the
// window (play and stop), whatever has the focus.
//
// Threads: UI thread only. The document's callbacks and the view's events all arrive there.
//
// Handlers live by topic in TmainformFiles.cpp (opening, closing, labels, progress),
// TmainformSelection.cpp (time fields, selection, clean edges), TmainformPlayback.cpp (Play,
// Stop, Loop), TmainformCreate.cpp ("Create!", iTunes, the phone, sending, Save, Save As),
// TmainformCommands.cpp (edits, effects, and the wiring of these last three files),
// TmainformHelp.cpp (help, folders, about, updates) and TmainformLoudness.cpp (the selection's
// loudness, Normalize loudness).

#include <QElapsedTimer>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/CommandState.h"
#include "app/PhoneChoice.h"
#include "app/SelectionModel.h"
#include "document/Twavefile.h"
#include "platform/ScopedCallback.h"
#include "view/TWaveView.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace kestrune {

class IDialogs;
class QtClipboard;
class QtUiQueue;
class IUpdateDialogs;
class ChorusSuggest;
class SelectionLoudness;
class EdgeCleaner;
class PhoneSender;
class PlaybackControl;
class RecoveryOffer;
class RingtoneExport;
class UnsavedChanges;
class TAboutBox;
class TActionMenu;
class TPngButton;
class TProgress;
class TVersionCheck;

class Tmainform : public QWidget {
    Q_OBJECT

  public:
    // The designed client size and the smallest outer size.
    static constexpr int DesignWidth = 646;
    static constexpr int DesignHeight = 464;
    static constexpr int MinimumWidth = 600;
    static constexpr int MinimumHeight = 390;
    // The header's time group.
    static constexpr int TimeGroupWidth = 225;
    // The dark panels' colour, RGB(32, 64, 102).
    static constexpr std::uint32_t DarkColor = 0x204066;  // 0xRRGGBB
    // The view's fill behind its getting-started card, RGB(2, 147, 213) (0x00BBGGRR).
    static constexpr std::uint32_t ViewBackgroundColor = 0xD59302;
    // The open dialog's filter.
    static const char* const OpenFilter;

    // Builds the window and runs FormCreate: settings, placement, document, view, timers, and
    // `arguments` (the command line without the program): exactly one names a file to open.
    // `dialogs` answers every message box and file dialog; it must outlive the window.
    Tmainform(IDialogs& dialogs, const QStringList& arguments, QWidget* parent = nullptr);
    // The only teardown: removes every callback it installed, lets a running operation end,
    // closes the document (deleting its working files) and destroys the view before the
    // document.
    ~Tmainform() override;
    Tmainform(const Tmainform&) = delete;
    Tmainform& operator=(const Tmainform&) = delete;

    // Ends the program without a question (SIGTERM: nobody may be there to answer). Unsaved
    // edits stay on disk with their recovery manifest, and the next start offers them.
    void EndKeepingEdits();
    // The window ends for EndKeepingEdits: the close asks nothing.
    bool endingKeepsEdits = false;

    // --- Collaborators (for the handlers in other files and for tests) ---
    Twavefile& Document() noexcept { return *document; }
    TWaveView& View() noexcept { return *view; }
    QtUiQueue& Ui() noexcept { return *uiQueue; }
    QtClipboard& Clipboard() noexcept { return *clipboard; }
    TProgress& ProgressDialog() noexcept { return *progress; }
    IDialogs& Dialogs() noexcept { return dialogs; }
    TVersionCheck& VersionCheck() noexcept { return *versionCheck; }
    SelectionModel& Selection() noexcept { return *selection; }
    PlaybackControl& Playback() noexcept { return *playback; }
    RingtoneExport& Ringtone() noexcept { return *ringtone; }
    PhoneSender& Phones() noexcept { return *phoneSender; }
    ChorusSuggest& Suggestion() noexcept { return *suggest; }
    SelectionLoudness& LoudnessMeasure() noexcept { return *loudness; }
    EdgeCleaner& Edges() noexcept { return *edges; }
    // The situation every command's state is derived from, and that state.
    TWindowSituation Situation() const;
    const TCommandState& Commands() const noexcept { return commands; }

    // Runs `handler`, showing an exception's message in the error message box: no exception
    // leaves a window handler.
    template <class F>
    void Guarded(F&& handler) noexcept;

    // --- Opening and closing ---
    // The one routine through which every file is opened (open command, command line, drop).
    // A modified document asks first; the document shown stays until the new file has loaded.
    void openfile(const std::string& name);
    // Window caption: the name without its folder, " - ", "Kestrune"; "Kestrune" for none.
    void updatecaption(const std::string& name);

    // --- Document callbacks ---
    void onReady();
    void onLoaded();
    void OnAction(bool canUndo, bool canRedo);

    // --- View events ---
    void onSelect(std::uint32_t start, std::uint32_t stop, std::uint32_t startms,
                  std::uint32_t stopms, bool selected);
    void onCursor(std::uint32_t position, std::uint32_t positions);
    void playprocess(bool action);

    // --- Timers ---
    // Runs only while a document operation runs: the progress dialog follows it.
    void ProgressTimerTimer();
    // What the progress dialog says runs ("Loading NAME…", "Creating NAME.m4r…").
    QString ProgressActivity() const;

    // --- Controls, named after their role (objectName likewise) ---
    QWidget* Panel3;  // header
    TPngButton* PngButton1;
    QLabel* SongLabel;
    QLabel* ArtistLabel;
    QWidget* Panel5;  // time group
    QLabel* CurLabel;
    QLabel* TotalLabel;
    QLabel* sellenLabel;
    QWidget* Panel1;  // the view's panel
    QScrollBar* Scroll;
    QFrame* Panel7;   // separator
    QWidget* Panel6;  // toolbar panel
    QToolBar* ToolBar1;
    QToolButton* PickStartS;
    QToolButton* PickStopS;
    QToolButton* SpacerButton;
    QPushButton* HelpButton;
    QPushButton* AboutButton;
    QWidget* Panel4;  // selection panel
    QLineEdit* selstart;
    QLineEdit* selstop;
    QCheckBox* sel;
    QLabel* Image1;   // the getting-started card (hidden; the view shows it when empty)
    QWidget* Panel2;  // output panel
    QLineEdit* FilenameEdit;
    QLineEdit* PathEdit;
    QPushButton* Button1;  // Browse
    QPushButton* Button2;  // Open (the output folder)
    QCheckBox* itunesCheckBox;
    QFrame* Bevel1;
    QToolButton* CreateRingtone;
    // The phone "Create!" makes the ringtone for (the order of PhoneFormats), and the fades at
    // its ends.
    QComboBox* PhoneCombo;
    QCheckBox* SmoothEdgesCheckBox;
    // "Send to phone": triggers SendToPhoneAction, shown only while KDE Connect reaches a phone.
    // With several phones it opens PhoneMenu, one entry per phone (its data: the phone's id).
    QPushButton* SendToPhoneButton;
    QMenu* PhoneMenu;

    QTimer* ProgressTimer;

    // --- Actions ---
    QAction* OpenAction;
    QAction* CloseAction;
    QAction* SaveAction;
    QAction* SaveAsAction;
    QAction* SaveSelectedAction;
    QAction* ExitAction;
    QAction* ZoomInAction;
    QAction* ZoomOutAction;
    QAction* ZoomFullAction;
    QAction* ScaleFormatAction;
    QAction* UndoAction;
    QAction* RedoAction;
    QAction* CutAction;
    QAction* CopyAction;
    QAction* PasteAction;
    QAction* DeleteAction;
    QAction* SelectAllAction;
    QAction* DeselectAllAction;
    QAction* PlayAction;
    QAction* PauseAction;
    QAction* StopAction;
    QAction* FadeInAction;
    QAction* FadeOutAction;
    QAction* SilenceAction;
    QAction* NormalizationAction;
    QAction* ReverseAction;
    QAction* InvertAction;
    QAction* AmplifyIAction;
    QAction* AmplifyDAction;
    QAction* SplitAction;
    QAction* ContentsAction;
    QAction* UpdateAction;
    QAction* AboutAction;
    QAction* MsAction;
    QAction* SmplAction;
    // The current time as the selection's start / end (the PickStartS and PickStopS buttons).
    QAction* PickStartAction;
    QAction* PickStopAction;
    // Selects the song's chorus (Ctrl+G, its toolbar button, the waveform's menu).
    QAction* SuggestAction;
    QToolButton* SuggestButton;
    // Escape: stops playback, or the chorus finder while it runs.
    QAction* CancelAction;
    // The loudness of the selection (of the whole audio without one), measured beside the window
    // once the selection has settled; its tooltip and accessible name say which
    // (TmainformLoudness.cpp).
    QLabel* LoudnessLabel = nullptr;
    // Brings the selection (the whole audio) to a target loudness under a true-peak ceiling.
    QAction* LoudnessAction = nullptr;
    void LoudnessActionExecute();
    // Plays the selection over and over (Ctrl+L, a toolbar toggle, the waveform's menu).
    QAction* LoopAction = nullptr;
    // Sends the last ringtone written to a phone over KDE Connect.
    QAction* SendToPhoneAction = nullptr;
    // The output panel's line that says what the last command did (screen readers read it).
    QLabel* FeedbackLabel;
    // Says `text` on the feedback line until the next command says something.
    // With `folder`, the line ends in an "Open folder" link that opens it.
    void ShowFeedback(const QString& text, const QString& folder = QString());
    QString feedbackFolder;
    QActionGroup* UnitGroup;  // radio group of MsAction and SmplAction

  public slots:
    void OpenActionExecute();
    void CloseActionExecute();
    void ExitActionExecute();
    void ZoomInActionExecute();
    void ZoomOutActionExecute();
    void ZoomFullActionExecute();
    void CopyActionExecute();
    void PasteActionExecute();
    void SelectAllActionExecute();
    void DeselectAllActionExecute();
    void PlayActionExecute();
    void StopActionExecute();
    void PauseActionExecute();
    void MsActionExecute();
    void SmplActionExecute();

    void selClick();
    void PickStartSClick();
    void PickStopSClick();
    void ScrollChange();

    // "Create!", iTunes, Save (TmainformCreate.cpp).
    void SaveSelectedActionExecute();
    void SuggestActionExecute();
    void CancelActionExecute();
    void itunesCheckBoxClick();
    void PhoneComboChange(int index);
    void SmoothEdgesCheckBoxClick();
    void SendToPhoneActionExecute();
    void SaveActionExecute();
    void SaveAsActionExecute();
    // Edits and effects (TmainformCommands.cpp).
    void UndoActionExecute();
    void RedoActionExecute();
    void CutActionExecute();
    void DeleteActionExecute();
    void FadeInActionExecute();
    void FadeOutActionExecute();
    void SilenceActionExecute();
    void NormalizationActionExecute();
    void AmplifyIActionExecute();
    void AmplifyDActionExecute();
    void ReverseActionExecute();
    void InvertActionExecute();
    // Help, folders, about, updates (TmainformHelp.cpp).
    void ContentsActionExecute();
    void Button1Click();
    void Button2Click();
    void AboutActionExecute();
    void UpdateActionExecute();

  public:
    // The Save As dialog's filter entry `filterIndex` (1 WAV, 2 MP3) was picked: it sets the
    // extension given to a name that ends in neither.
    void SaveDialogTypeChange(int filterIndex);
    // The help file: kestrune.html beside the program, or under share/kestrune once installed.
    static QString HelpFilePath();
    // Not modal; created at start.
    TAboutBox* AboutBox = nullptr;

  public:
    // --- The view's context menu, edge preview and length hint (TmainformMenu.cpp) ---
    // Seconds of audio each edge preview plays; selections longer than RingtoneLimitSeconds
    // get the length hint.
    static constexpr std::uint32_t EdgePreviewSeconds = 2;
    static constexpr std::uint32_t RingtoneLimitSeconds = 40;
    // The fades "Smooth edges" gives both ends of a ringtone.
    static constexpr std::uint32_t SmoothEdgeMs = 10;
    // The menu on the waveform (right button, Menu key): the commands nothing else reaches.
    TActionMenu* ViewMenu = nullptr;
    // Play the first / the last EdgePreviewSeconds of the selection (all of a shorter one).
    QAction* PlayStartAction = nullptr;
    QAction* PlayEndAction = nullptr;
    void PlayStartActionExecute();
    void PlayEndActionExecute();
    // The selection's edges to the nearest upward zero crossings (Z while the waveform has the
    // keyboard focus, the waveform's menu), or inward past silence (the menu); read beside the
    // window (EdgeCleaner), applied when they come back (TmainformSelection.cpp).
    QAction* SnapAction = nullptr;
    QAction* TrimSilenceAction = nullptr;
    void SnapActionExecute();
    void TrimSilenceActionExecute();
    void LoopActionExecute();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildHeader();
    void BuildToolbar();
    void BuildSelectionPanel();
    void BuildOutputPanel();
    void BuildActions();
    QAction* MakeAction(QAction*& slot, const char* name, const QString& caption,
                        const QString& group, const QKeySequence& shortcut, const QString& hint,
                        bool enabled);
    // Connects `action` to `handler`, run through Guarded.
    void Bind(QAction* action, void (Tmainform::*handler)());

    void FormCreate();
    // The Tab order: the controls as the window is read.
    void SetReadingOrder();
    // Whether the window may close now (FormCloseQuery): not while an operation runs; a
    // modified document asks first, and a save started by Yes closes the window once written.
    bool FormCloseQuery();
    // Stores the settings and the window's placement. Teardown is the destructor's alone.
    void FormClose();
    void FormResize();
    void ClipboardChanged(bool wave);

    void ShowHandlerError(const std::string& message) noexcept;
    // The one rule of every handler that reads or changes the document: it must be idle. Says
    // "Please wait. Operation in progress..." and answers true when it is not.
    bool RefuseWhileBusy();
    // Derives every command's state from Situation() and applies it to the actions and
    // controls; starts or stops the progress tick with the document's operations. Called
    // whenever the situation may have changed.
    void RefreshCommands();
    // The selection's presentation: the view, the fields, the box, the labels.
    void ShowSelection(const TSelection& shown);
    // The view's scroll range on the scroll bar.
    void ShowScrollRange(const TScrollRange& range);
    // Builds the view's context menu and the edge-preview actions (after the view exists).
    void BuildContextMenu();
    // Plays one end of the selection.
    void PlayEdge(bool end);
    // Snap or Trim silence on the selection; the selection follows unless it changed meanwhile.
    void CleanSelectionEdges(bool snap);
    // The selected-length label's warning colour and tooltip for a selection of `frames`
    // (nothing selected: none) too long for a ringtone of the phone chosen.
    void ShowLengthHint(std::optional<std::uint32_t> frames);
    // What Normalization, Amplify, Reverse and Invert act on: the selection when there is one,
    // the whole audio otherwise, and the words that say which.
    struct TEffectRange {
        std::uint32_t start;
        std::uint32_t end;
        const char* over;
    };
    TEffectRange EffectRange() const;
    // The two fields' typed values in frames. Raises the conversion error for a text that
    // cannot be read.
    std::pair<std::uint32_t, std::uint32_t> ReadFields() const;
    // The selected-length label's text for a length in frames.
    QString SelectedLength(std::uint32_t frames) const;
    // The two time fields: their mask, and their text for a range in frames.
    void SetFieldMode(bool samples);
    void ShowFields(std::uint32_t start, std::uint32_t end);
    // The fields' texts for a range in frames, in the unit chosen.
    std::pair<QString, QString> FieldTexts(std::uint32_t start, std::uint32_t end) const;
    // The fields no longer show the selection: the person typed other times into them.
    bool FieldsEdited() const;
    // The typed times become the selection (ticked) and come into view. `entered`: Enter was
    // pressed (applies even untouched times); otherwise the field was left, which applies only
    // typed ones, and not when the focus went to the box (its click decides).
    void ApplyTypedTimes(bool entered);
    // The keys that act on the window while a text field has the focus.
    static bool WindowKeyInTextField(const QKeyEvent& key);
    QString FieldText(const QLineEdit* field) const;
    // A label that shows a value: its text, and (when `announce`) its accessible name, the
    // caption and the value ("Total Length 03:12.000"), which screen readers hear.
    static void ShowValue(QLabel* label, const QString& caption, const QString& value,
                          bool announce = true);
    // The song label: the title, elided with "…" to its width and whole in its tooltip.
    void ShowSongTitle(const QString& title);
    void ElideSongTitle();
    QString songTitle;
    // The document labels for the document shown (idle only).
    void RefreshDocumentLabels();

    IDialogs& dialogs;
    const QStringList arguments;
    // Whether the event filter is installed on the application (removed in the destructor).
    bool filtering = false;
    // What the last RefreshCommands applied.
    TCommandState commands;
    // Read from the document only while it is idle (the worker writes them during an edit).
    bool documentModified = false;
    bool canUndo = false;
    bool canRedo = false;
    bool clipboardAudio = false;
    // A file has been shown in this window (the song label then says "No file loaded").
    bool everLoaded = false;
    // The view shows a document: from its load to its close (or an operation that lost it).
    bool documentShown = false;
    // Whether the title bar was checked against the screen once the frame was known; the check
    // is tried again every 50 ms while the window settles and the window manager has not told
    // the frame.
    bool titleBarChecked = false;
    QElapsedTimer firstExposed;  // since the window was first shown
    // How long after its first exposure the window keeps its title bar on the screen against the
    // window manager's placing.
    static constexpr qint64 SettlingMs = 10000;
    void CheckTitleBar();
    // While the close question is asked: whether it was answered so that the window closes now.
    bool askingClose = false;
    bool closeAnswered = false;

    std::unique_ptr<QtUiQueue> uiQueue;
    std::unique_ptr<QtClipboard> clipboard;
    std::unique_ptr<TProgress> progress;
    std::unique_ptr<Twavefile> document;
    std::unique_ptr<TWaveView> view;
    SelectionModel* selection = nullptr;  // a child of the window
    std::unique_ptr<PlaybackControl> playback;
    std::unique_ptr<RingtoneExport> ringtone;
    std::unique_ptr<PhoneSender> phoneSender;
    std::unique_ptr<UnsavedChanges> unsaved;
    std::unique_ptr<ChorusSuggest> suggest;       // after the document: it reads from it
    std::unique_ptr<SelectionLoudness> loudness;  // likewise
    std::unique_ptr<EdgeCleaner> edges;           // likewise
    std::unique_ptr<RecoveryOffer> recovery;      // edits a crashed Kestrune left behind
    std::unique_ptr<IUpdateDialogs> updateDialogs;
    std::unique_ptr<TVersionCheck> versionCheck;

    // The callbacks the window installed in the document and the view. Declared after both, so
    // they are emptied before either goes; RemoveCallbacks empties them earlier.
    void RemoveCallbacks();
    ScopedCallback<TDocumentEvent> readyCallback;
    ScopedCallback<TDocumentEvent> loadedCallback;
    ScopedCallback<TActionEvent> actionCallback;
    ScopedCallback<std::function<void(Twavefile&)>> releasingCallback;
    ScopedCallback<TCursorEvent> cursorCallback;
    ScopedCallback<TSelectEvent> selectCallback;
    ScopedCallback<TRangeEvent> rangeCallback;

    // --- Commands (TmainformCreate.cpp, TmainformCommands.cpp, TmainformHelp.cpp) ---
    // Binds their actions and controls, the view's save hook and the about box.
    void FormCreateCommands();
    // The end of every operation, from onReady: a failed Save As takes the old name back, a
    // written ringtone goes on to iTunes when asked for, and what waited for a save goes on.
    void OperationFinished();
    // Save: the document's own file when its format can be written, else Save As. Whether a save
    // started.
    bool SaveDocument();
    // Save As: asks for the name and the overwrite, then saves. Whether a save started.
    bool SaveDocumentAs();
    // After Cut or Delete of [start, end) was accepted: the view's span, the selection and the
    // cursor, at once.
    void SelectionRemoved(std::uint32_t start, std::uint32_t end);
    // --- Loudness (TmainformLoudness.cpp) ---
    // Makes the loudness reader and the Normalize loudness command (after the document).
    void CreateLoudness();
    // The loudness label follows the situation: what it describes (the selection or the whole
    // audio, as the store holds it now) is measured when it changes, dimmed while an operation
    // runs, hidden without a document.
    void RefreshLoudness(const TCommandState& c);
    // A measurement came back for the range asked for last.
    void ShowMeasuredLoudness(const Loudness& measured, const std::string& error);
    // From onReady: says what a Normalize loudness did.
    void LoudnessOperationFinished();
    // What the loudness label describes: the store (by generation) and the range.
    struct TLoudnessSubject {
        std::uint64_t generation = 0;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        bool whole = false;
        friend bool operator==(const TLoudnessSubject&, const TLoudnessSubject&) = default;
    };
    std::optional<TLoudnessSubject> loudnessAsked;     // being measured
    std::optional<TLoudnessSubject> loudnessMeasured;  // what the label shows the value of
    // The phone chosen (the setting, which the Phone choice shows).
    TPhone Phone() const noexcept;
    // Starts sending the last ringtone written to the phone `id`.
    void SendRingtoneTo(const QString& id);
    // The phones KDE Connect reaches have changed: PhoneMenu lists them.
    void PhonesChanged();
    // A send has ended (`error` empty: it arrived).
    void RingtoneSent(const QString& file, const QString& phone, const QString& error);
    // Whether the operation onReady reports succeeded.
    bool operationSucceeded = true;
    // The extension Save As gives a name ending in neither ".wav" nor ".mp3".
    std::string saveDefaultExtension = ".wav";
    // The document's name before a Save As that is still writing.
    std::optional<std::string> savedAsFrom;
};

template <class F>
void Tmainform::Guarded(F&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowHandlerError(e.what());
    } catch (...) {
        ShowHandlerError("Unknown error");
    }
}

}  // namespace kestrune
