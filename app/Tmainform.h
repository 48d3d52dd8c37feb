#pragma once

// Tmainform: Kestrune's one main window and the composition root of the program. It owns the
// UI-thread hand-off, the clipboard, the document and the waveform view (members in build order,
// so destroyed in reverse), wires their events to its handlers, applies the settings at start and
// stores them at exit, and keeps the enabled state of its commands in step with the document,
// the selection, the clipboard and playback.
//
// Every command is a QAction member named after it (objectName too), with a handler named after
// it with Execute appended. Shortcuts of enabled actions work anywhere in the window and win over
// the focused control; a disabled action's key reaches the control as an ordinary key.
//
// Threads: UI thread only. The document's callbacks and the view's events all arrive there.
//
// Handlers live by topic in TmainformFiles.cpp (opening, closing, labels, progress),
// TmainformSelection.cpp (time fields, selection), TmainformPlayback.cpp (Play, Stop),
// TmainformCreate.cpp ("Create!", iTunes, Save, Save As), TmainformCommands.cpp (edits, effects,
// and the wiring of these last three files) and TmainformHelp.cpp (help, folders, about, updates).

#include <QSize>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "document/Twavefile.h"
#include "platform/ScopedCallback.h"
#include "view/TWaveView.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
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
    // Removes every callback it installed, lets a running operation end, closes the document
    // (deleting its working files) and destroys the view before the document.
    ~Tmainform() override;
    Tmainform(const Tmainform&) = delete;
    Tmainform& operator=(const Tmainform&) = delete;

    // --- Collaborators (for the handlers in other files and for tests) ---
    Twavefile& Document() noexcept { return *document; }
    TWaveView& View() noexcept { return *view; }
    QtUiQueue& Ui() noexcept { return *uiQueue; }
    QtClipboard& Clipboard() noexcept { return *clipboard; }
    TProgress& ProgressDialog() noexcept { return *progress; }
    IDialogs& Dialogs() noexcept { return dialogs; }
    TVersionCheck& VersionCheck() noexcept { return *versionCheck; }

    // Runs `handler`, showing an exception's message in the error message box: no exception
    // leaves a window handler.
    template <class F>
    void Guarded(F&& handler) noexcept;

    // --- Opening and closing ---
    // The one routine through which every file is opened (open command, command line, drop).
    void openfile(const std::string& name);
    // Window caption and application title: the name without its folder, " - ", "Kestrune".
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
    void ProgressTimerTimer();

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

    QTimer* ProgressTimer;
    // Active exactly while playback runs; its tick does nothing.
    QTimer* VizTimer;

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
    QActionGroup* UnitGroup;  // radio group of MsAction and SmplAction

    // Set by the ringtone command, consumed and cleared by onReady.
    bool exportPending = false;
    // Full path of the ringtone most recently requested.
    std::string lastRingtonePath;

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
    void itunesCheckBoxClick();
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
    // Hands lastRingtonePath to iTunes; "Could not connect to iTunes" when that fails.
    void addtoitunes();
    // The Save As dialog's filter entry `filterIndex` (1 WAV, 2 MP3) was picked: it sets the
    // extension given to a name that ends in neither.
    void SaveDialogTypeChange(int filterIndex);
    // The help file: kestrune.html in the program's folder.
    static QString HelpFilePath();
    // Not modal; created at start.
    TAboutBox* AboutBox = nullptr;
  public:
    // --- The view's context menu, edge preview and length hint (TmainformMenu.cpp) ---
    // Seconds of audio each edge preview plays; selections longer than RingtoneLimitSeconds
    // get the length hint.
    static constexpr std::uint32_t EdgePreviewSeconds = 2;
    static constexpr std::uint32_t RingtoneLimitSeconds = 40;
    // The menu on the waveform (right button, Menu key): the commands nothing else reaches.
    TActionMenu* ViewMenu = nullptr;
    // Play the first / the last EdgePreviewSeconds of the selection (all of a shorter one).
    QAction* PlayStartAction = nullptr;
    QAction* PlayEndAction = nullptr;
    void PlayStartActionExecute();
    void PlayEndActionExecute();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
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
    // Whether the window may close now (FormCloseQuery).
    bool FormCloseQuery();
    void FormClose();
    void FormResize();
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    void ClipboardChanged(bool wave);

    void ShowHandlerError(const std::string& message) noexcept;
    // Refuses a request while a document operation runs, saying why; true when refused.
    bool RefuseWhileBusy();
    // The selected-length label and the enabled state of the selection commands and "Create!".
    void ShowSelectionState(bool selected);
    // Builds the view's context menu and the edge-preview actions (after the view exists).
    void BuildContextMenu();
    // Plays one end of the selection through the view, with the window's playing state.
    void PlayEdge(bool end);
    // The selected-length label's warning colour and tooltip for a selection too long for a
    // ringtone; `selected` false clears them.
    void ShowLengthHint(bool selected);
    // The two fields' values: milliseconds in time mode, frames in samples mode. Raises the
    // conversion error for a text that cannot be read.
    std::pair<std::uint32_t, std::uint32_t> ReadFields() const;
    // The selected-length label's text for the fields' values.
    QString SelectedLength() const;
    // The two time fields: their mask and text.
    void SetFieldMode(bool samples);
    void SetFields(const QString& start, const QString& stop);
    QString FieldText(const QLineEdit* field) const;
    // The document labels after an operation.
    void RefreshDocumentLabels();
    // Play/Stop state: Space on Stop while playing, on Play while stopped.
    void SetPlayingState(bool playing);
    // The outer (frame) size of the window.
    QSize OuterSize() const;
    // Resizes the window to an outer size (the smallest size still applies).
    void ApplyOuterSize(int width, int height);

    IDialogs& dialogs;
    const QStringList arguments;
    // The stored outer size, checked again once the window is shown.
    QSize pendingOuterSize;
    // Whether the event filter is installed on the application (removed in the destructor).
    bool filtering = false;

    std::unique_ptr<QtUiQueue> uiQueue;
    std::unique_ptr<QtClipboard> clipboard;
    std::unique_ptr<TProgress> progress;
    std::unique_ptr<Twavefile> document;
    std::unique_ptr<TWaveView> view;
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
    ScopedCallback<TPlayStatus> playStatusCallback;
    ScopedCallback<std::function<bool()>> saveCallback;

    // --- Commands (TmainformCreate.cpp, TmainformCommands.cpp, TmainformHelp.cpp) ---
    // Binds their actions and controls, the view's save hook and the about box.
    void FormCreateCommands();
    // The end of every operation, from onReady: a failed Save As takes the old name back, a
    // written ringtone goes to iTunes when asked for, and exportPending is cleared.
    void OperationFinished();
    // Save: the document's own file when its format can be written, else Save As. Whether a save
    // started.
    bool SaveDocument();
    // Save As: asks for the name and the overwrite, then saves. Whether a save started.
    bool SaveDocumentAs();
    // After Cut or Delete of [start, end) was accepted: the view's span, the scroll bar, the
    // selection and the cursor, at once.
    void SelectionRemoved(std::uint32_t start, std::uint32_t end);
    // After a fade was accepted: the selection is gone.
    void SelectionFaded();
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
