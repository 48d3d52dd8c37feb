#include "app/Tmainform.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QWindow>
#include <algorithm>
#include <cmath>

#include "analysis/SelectionLoudness.h"
#include "app/ChorusSuggest.h"
#include "app/EdgeCleaner.h"
#include "app/IDialogs.h"
#include "app/ITunesBridge.h"
#include "app/PhoneSender.h"
#include "app/PlaybackControl.h"
#include "app/QtClipboard.h"
#include "app/QtUiQueue.h"
#include "app/RecoveryOffer.h"
#include "app/RingtoneExport.h"
#include "app/Settings.h"
#include "app/TPngButton.h"
#include "app/TProgress.h"
#include "app/TimeDisplay.h"
#include "app/UnsavedChanges.h"
#include "app/UpdateDialogs.h"
#include "app/WindowPlacement.h"
#include "document/Twavefile.h"
#include "platform/Config.h"
#include "platform/PlaybackIdle.h"
#include "platform/TempFile.h"
#include "update/TVersionCheck.h"
#include "view/TWaveView.h"

// The icons are compiled into this static library; their registration must be pulled in by name.
static void InitIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace kestrune {

const char* const Tmainform::OpenFilter =
    "All Supported Formats|*.wav;*mp3;*.wma;*.flac;*.ape;*.ogg;*.m4a;*.mp4;*.aac;|"
    "Mpeg Layer 3|*.mp3|WAV Files|*.wav|WMA Files|*.wma|FLAC Files|*.flac|"
    "Monkey's Audio Files|*.ape|Ogg Vorbis|*.ogg|MP4/M4A|*.m4a;*.mp4|AAC|*.aac";

namespace {

// Panel heights, top to bottom (the view's panel takes the rest).
constexpr int HeaderHeight = 51;
constexpr int ScrollHeight = 14;
constexpr int SeparatorHeight = 3;
constexpr int ToolbarHeight = 41;
constexpr int SelectionHeight = 45;
// The output panel takes the height its rows need (at least this), whatever the fonts.
constexpr int OutputMinimumHeight = 80;

const QColor Dark(32, 64, 102);
const QColor Silver(192, 192, 192);

QFont PixelFont(const QStringList& families, int pixels, bool bold = false) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont ArialBold16() {
    return PixelFont(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")},
        16, true);
}

QFont Tahoma(int pixels) {
    return PixelFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, pixels);
}

QIcon Icon(const char* name) {
    return QIcon(QStringLiteral(":/icons/") + QLatin1String(name));
}

// A panel filled with the dark colour whose texts are white.
void MakeDark(QWidget* panel) {
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Dark);
    p.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                  const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleName(text);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

Tmainform::Tmainform(IDialogs& dialogs, const QStringList& arguments, QWidget* parent)
    : QWidget(parent), dialogs(dialogs), arguments(arguments) {
    InitIcons();
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(QStringLiteral("Kestrune"));
    setAccessibleName(QStringLiteral("Kestrune"));
    // The application's display name stays unset: Qt would append it to every window's title.
    setWindowIcon(Icon("create.svg"));
    resize(DesignWidth, DesignHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    BuildActions();
    BuildHeader();
    column->addWidget(Panel3);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAccessibleName(QStringLiteral("Waveform"));
    auto* viewLayout = new QVBoxLayout(Panel1);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Panel1, 1);

    Scroll = new QScrollBar(Qt::Horizontal, this);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setAccessibleName(QStringLiteral("Scroll"));
    Scroll->setFixedHeight(ScrollHeight);
    Scroll->setEnabled(false);
    Scroll->setPageStep(1);
    Scroll->setFocusPolicy(Qt::NoFocus);
    column->addWidget(Scroll);

    Panel7 = new QFrame(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFixedHeight(SeparatorHeight);
    Panel7->setAutoFillBackground(true);
    {
        QPalette p = Panel7->palette();
        p.setColor(QPalette::Window,
                   palette().color(QPalette::Inactive, QPalette::PlaceholderText));
        Panel7->setPalette(p);
    }
    column->addWidget(Panel7);

    BuildToolbar();
    column->addWidget(Panel6);
    BuildSelectionPanel();
    column->addWidget(Panel4);
    BuildOutputPanel();
    column->addWidget(Panel2);

    ProgressTimer = new QTimer(this);
    ProgressTimer->setObjectName(QStringLiteral("ProgressTimer"));
    ProgressTimer->setInterval(50);
    connect(ProgressTimer, &QTimer::timeout, this,
            [this] { Guarded([this] { ProgressTimerTimer(); }); });

    connect(Scroll, &QScrollBar::valueChanged, this,
            [this] { Guarded([this] { ScrollChange(); }); });
    // A click in the trough moves by the view's large step, not by a page: the slider's
    // position is set before the value follows it.
    connect(Scroll, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderPageStepAdd &&
            action != QAbstractSlider::SliderPageStepSub)
            return;
        const qint64 step = view->ScrollRange().largeStep;
        const qint64 moved =
            Scroll->value() + (action == QAbstractSlider::SliderPageStepAdd ? step : -step);
        Scroll->setSliderPosition(
            static_cast<int>(std::clamp<qint64>(moved, Scroll->minimum(), Scroll->maximum())));
    });

    FormCreate();
}

Tmainform::~Tmainform() {
    if (filtering) qApp->removeEventFilter(this);
    ProgressTimer->stop();
    disconnect(clipboard.get(), nullptr, this, nullptr);
    disconnect(selection, nullptr, this, nullptr);
    RemoveCallbacks();
    // An operation cannot be cancelled: let it end, then delete the working files.
    while (document->Busy()) uiQueue->queue().waitAndProcess(std::chrono::milliseconds(20));
    versionCheck.reset();
    phoneSender.reset();
    suggest.reset();
    loudness.reset();
    edges.reset();
    unsaved.reset();
    recovery.reset();
    ringtone.reset();
    if (playback) disconnect(playback.get(), nullptr, this, nullptr);
    playback.reset();
    view->Stop();
    document->Close();
    view.reset();
    document.reset();
}

void Tmainform::RemoveCallbacks() {
    for (auto* documentCallback : {&readyCallback, &loadedCallback}) documentCallback->reset();
    actionCallback.reset();
    releasingCallback.reset();
    cursorCallback.reset();
    selectCallback.reset();
    rangeCallback.reset();
}

void Tmainform::ShowHandlerError(const std::string& message) noexcept {
    try {
        dialogs.ShowError(message);
    } catch (...) {
        // Nothing is left to report it with.
    }
}

// --- Building the controls ---

void Tmainform::BuildHeader() {
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(HeaderHeight);
    MakeDark(Panel3);

    PngButton1 =
        new TPngButton(Icon("open.svg"), Icon("open-hot.svg"), Icon("open-down.svg"), Panel3);
    PngButton1->setObjectName(QStringLiteral("PngButton1"));
    PngButton1->setToolTip(QStringLiteral("Load audio file"));
    PngButton1->setAccessibleName(QStringLiteral("Load audio file"));
    PngButton1->setGeometry(16, 9, 32, 32);
    connect(PngButton1, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { OpenActionExecute(); }); });

    SongLabel =
        MakeLabel(Panel3, "SongLabel", QStringLiteral("Load audio file"), ArialBold16(), Qt::white);
    SongLabel->setCursor(Qt::PointingHandCursor);
    SongLabel->setAccessibleDescription(QStringLiteral("Click to open an audio file"));
    SongLabel->setGeometry(60, 6, 200, std::max(20, SongLabel->fontMetrics().height()));
    songTitle = SongLabel->text();
    ArtistLabel =
        MakeLabel(Panel3, "ArtistLabel", QStringLiteral("Unknown artist"), Tahoma(11), Silver);
    ArtistLabel->move(60, 28);

    Panel5 = new QWidget(Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setAccessibleName(QStringLiteral("Time"));
    Panel5->setFixedSize(TimeGroupWidth, 41);
    Panel5->move(0, 5);
    CurLabel = MakeLabel(Panel5, "CurLabel", QStringLiteral("00:00.000"), ArialBold16(), Qt::white);
    ShowValue(CurLabel, QStringLiteral("Current time"), CurLabel->text());
    CurLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CurLabel->setGeometry(0, 0, 104, 20);
    auto* slash = MakeLabel(Panel5, "SlashLabel", QStringLiteral("/"), ArialBold16(), Qt::white);
    slash->setAlignment(Qt::AlignCenter);
    slash->setGeometry(104, 0, 17, 20);
    TotalLabel =
        MakeLabel(Panel5, "TotalLabel", QStringLiteral("00:00.000"), ArialBold16(), Qt::white);
    ShowValue(TotalLabel, QStringLiteral("Total Length"), TotalLabel->text());
    TotalLabel->setGeometry(121, 0, 104, 20);
    auto* curCaption =
        MakeLabel(Panel5, "CurCaption", QStringLiteral("Current time"), Tahoma(11), Silver);
    curCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    curCaption->setGeometry(0, 22, 104, 15);
    auto* totalCaption =
        MakeLabel(Panel5, "TotalCaption", QStringLiteral("Total Length"), Tahoma(11), Silver);
    totalCaption->setGeometry(121, 22, 104, 15);

    sellenLabel =
        MakeLabel(Panel3, "sellenLabel", QStringLiteral("0 sec"), ArialBold16(), Qt::white);
    ShowValue(sellenLabel, QStringLiteral("Selected length"), sellenLabel->text());
    sellenLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* sellenCaption =
        MakeLabel(Panel3, "SellenCaption", QStringLiteral("Selected length"), Tahoma(11), Silver);
    sellenCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void Tmainform::BuildToolbar() {
    Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFixedHeight(ToolbarHeight);
    auto* row = new QHBoxLayout(Panel6);
    row->setContentsMargins(2, 1, 8, 1);
    row->setSpacing(0);

    ToolBar1 = new QToolBar(Panel6);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("Toolbar"));
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setStyleSheet(
        QStringLiteral("QToolBar { border: 0px; spacing: 0px; padding: 0px; }"));

    const auto addButton = [this](QToolButton* button, const char* name, const QString& hint) {
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(hint);
        button->setFixedSize(47, 38);
        button->setIconSize(QSize(32, 32));
        button->setAutoRaise(true);
        ToolBar1->addWidget(button);
    };
    const auto addAction = [&](QAction* action, const char* name, const char* icon) {
        action->setIcon(Icon(icon));
        auto* button = new QToolButton(ToolBar1);
        button->setDefaultAction(action);
        addButton(button, name, action->toolTip());
    };
    const auto addPlain = [&](const char* name, const QString& hint, const char* icon) {
        auto* button = new QToolButton(ToolBar1);
        button->setToolTip(hint);
        if (icon) button->setIcon(Icon(icon));
        addButton(button, name, hint);
        return button;
    };
    addAction(PlayAction, "PlayButton", "play.svg");
    addAction(StopAction, "StopButton", "stop.svg");
    addAction(LoopAction, "LoopButton", "loop.svg");
    PickStartS = new QToolButton(ToolBar1);
    PickStartAction->setIcon(Icon("setstart.svg"));
    PickStartS->setDefaultAction(PickStartAction);
    addButton(PickStartS, "PickStartS", PickStartAction->toolTip());
    PickStopS = new QToolButton(ToolBar1);
    PickStopAction->setIcon(Icon("setend.svg"));
    PickStopS->setDefaultAction(PickStopAction);
    addButton(PickStopS, "PickStopS", PickStopAction->toolTip());
    SpacerButton = addPlain("SpacerButton", QString(), nullptr);
    SpacerButton->setAccessibleName(QStringLiteral("Spacer"));
    SpacerButton->setEnabled(false);
    addAction(ZoomInAction, "ZoomInButton", "zoomin.svg");
    addAction(ZoomOutAction, "ZoomOutButton", "zoomout.svg");
    addAction(ZoomFullAction, "ZoomFullButton", "zoomfull.svg");
    SuggestButton = new QToolButton(ToolBar1);
    SuggestAction->setIcon(Icon("suggest.svg"));
    SuggestButton->setDefaultAction(SuggestAction);
    addButton(SuggestButton, "SuggestButton", SuggestAction->toolTip());
    row->addWidget(ToolBar1);
    row->addStretch(1);

    const auto smallButton = [this](const char* name, const QString& caption, const char* icon,
                                    QAction* action) {
        auto* button = new QPushButton(Icon(icon), caption, Panel6);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(75, 25);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        return button;
    };
    HelpButton = smallButton("HelpButton", QStringLiteral("Help"), "help.svg", ContentsAction);
    AboutButton = smallButton("AboutButton", QStringLiteral("About"), "about.svg", AboutAction);
    row->addWidget(HelpButton);
    row->addSpacing(6);
    row->addWidget(AboutButton);
}

void Tmainform::BuildSelectionPanel() {
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(SelectionHeight);
    MakeDark(Panel4);
    auto* row = new QHBoxLayout(Panel4);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);

    const auto field = [this](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(Panel4);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(caption);
        edit->setFont(Tahoma(11));
        // Wide enough for the fifteen digits of the samples unit, in the field's own font.
        const QFontMetrics metrics(edit->font());
        edit->setFixedSize(std::max(86, metrics.horizontalAdvance(QString(15, u'0')) + 12),
                           std::max(19, metrics.height() + 4));
        edit->setAcceptDrops(false);
        // Black text on the white field, whatever the dark panel says.
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, Qt::black);
        p.setColor(QPalette::Base, Qt::white);
        edit->setPalette(p);
        return edit;
    };
    auto* startCaption =
        MakeLabel(Panel4, "StartCaption", QStringLiteral("Start Time:"), Tahoma(11), Qt::white);
    selstart = field("selstart", QStringLiteral("Start Time"));
    auto* stopCaption =
        MakeLabel(Panel4, "StopCaption", QStringLiteral("End Time:"), Tahoma(11), Qt::white);
    selstop = field("selstop", QStringLiteral("End Time"));
    sel = new QCheckBox(QStringLiteral(" Selected"), Panel4);
    sel->setObjectName(QStringLiteral("sel"));
    sel->setAccessibleName(QStringLiteral("Selected"));
    sel->setFont(Tahoma(11));
    connect(sel, &QCheckBox::clicked, this, [this] { Guarded([this] { selClick(); }); });
    for (QLineEdit* edit : {selstart, selstop}) {
        // Enter, or leaving the field after typing, applies the typed times.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            Guarded([this, edit] { ApplyTypedTimes(edit->hasFocus()); });
            RefreshCommands();
        });
    }
    row->addWidget(startCaption);
    row->addWidget(selstart);
    row->addSpacing(12);
    row->addWidget(stopCaption);
    row->addWidget(selstop);
    row->addSpacing(12);
    row->addWidget(sel);
    row->addStretch(1);

    // The loudness at the right, over two lines ("−13.8 LUFS" over "peak −0.4 dBTP": the panel
    // has no more width to give); dimmed while an operation may be changing the audio it
    // describes. What it describes (the selection or the whole audio) is in its tooltip and its
    // accessible name.
    LoudnessLabel = MakeLabel(Panel4, "LoudnessLabel", QString(), Tahoma(11), Qt::white);
    QPalette dimmed = LoudnessLabel->palette();
    dimmed.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 140, 160));
    LoudnessLabel->setPalette(dimmed);
    LoudnessLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LoudnessLabel->hide();
    row->addWidget(LoudnessLabel);

    // The getting-started card, drawn once from its picture; the view shows a copy.
    Image1 = new QLabel(Panel4);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Getting started"));
    // Opaque, in the format the view draws it in, at twice the pixels of its own size (or the
    // screen's ratio where that is more), so that it stays sharp on HiDPI screens and where the
    // view shows it smaller.
    QSvgRenderer picture(QStringLiteral(":/icons/card.svg"));
    const qreal ratio = std::max<qreal>(2, std::ceil(qApp->devicePixelRatio()));
    QImage card(picture.defaultSize() * ratio, QImage::Format_RGB32);
    card.fill(QColor(2, 147, 213));
    {
        QPainter painter(&card);
        picture.render(&painter, QRectF(QPointF(0, 0), QSizeF(card.size())));
    }
    card.setDevicePixelRatio(ratio);
    Image1->setPixmap(QPixmap::fromImage(card));
    Image1->setFixedSize(picture.defaultSize());
    Image1->hide();
}

void Tmainform::BuildOutputPanel() {
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // As tall as its rows need, whatever the fonts and the scale.
    Panel2->setMinimumHeight(OutputMinimumHeight);
    Panel2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(10);

    // Name and phone above folder, Browse and Open: the phone's caption and choice stand in the
    // columns of the two buttons.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    auto* nameCaption = new QLabel(QStringLiteral("Output file name:"), Panel2);
    nameCaption->setObjectName(QStringLiteral("NameCaption"));
    nameCaption->setAccessibleName(nameCaption->text());
    // Both captions as wide as the wider of them in their own font, so the colon always shows.
    const QFontMetrics captionMetrics(nameCaption->font());
    const int captionWidth =
        std::max({100, captionMetrics.horizontalAdvance(QStringLiteral("Output file name:")),
                  captionMetrics.horizontalAdvance(QStringLiteral("Output folder:"))}) +
        4;
    nameCaption->setFixedWidth(captionWidth);
    FilenameEdit = new QLineEdit(QStringLiteral("ringtone"), Panel2);
    FilenameEdit->setObjectName(QStringLiteral("FilenameEdit"));
    FilenameEdit->setAccessibleName(QStringLiteral("Output file name"));
    FilenameEdit->setAcceptDrops(false);
    nameCaption->setBuddy(FilenameEdit);

    // The phone the ringtone is made for: its format and the extension of the file.
    auto* phoneCaption = new QLabel(QStringLiteral("Phone:"), Panel2);
    phoneCaption->setObjectName(QStringLiteral("PhoneCaption"));
    phoneCaption->setAccessibleName(phoneCaption->text());
    phoneCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PhoneCombo = new QComboBox(Panel2);
    PhoneCombo->setObjectName(QStringLiteral("PhoneCombo"));
    PhoneCombo->setAccessibleName(QStringLiteral("Phone"));
    PhoneCombo->setToolTip(QStringLiteral("The phone the ringtone is made for"));
    for (const TPhoneFormat& phone : PhoneFormats()) {
        PhoneCombo->addItem(QString::fromUtf8(phone.caption));
        PhoneCombo->setItemData(PhoneCombo->count() - 1, QString::fromUtf8(phone.description),
                                Qt::ToolTipRole);
    }
    phoneCaption->setBuddy(PhoneCombo);
    connect(PhoneCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { Guarded([this, index] { PhoneComboChange(index); }); });

    auto* folderCaption = new QLabel(QStringLiteral("Output folder:"), Panel2);
    folderCaption->setObjectName(QStringLiteral("FolderCaption"));
    folderCaption->setAccessibleName(folderCaption->text());
    folderCaption->setFixedWidth(captionWidth);
    PathEdit = new QLineEdit(Panel2);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PathEdit->setAccessibleName(QStringLiteral("Output folder"));
    // A folder may be typed or pasted as well as chosen with Browse.
    PathEdit->setAcceptDrops(false);
    connect(PathEdit, &QLineEdit::editingFinished, this,
            [this] { config.outfolder = PathEdit->text().toStdString(); });
    folderCaption->setBuddy(PathEdit);
    Button1 = new QPushButton(QStringLiteral("Browse"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(QStringLiteral("Browse for output folder..."));
    Button1->setAccessibleName(QStringLiteral("Browse"));
    Button1->setMinimumWidth(75);
    Button2 = new QPushButton(QStringLiteral("Open"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setToolTip(QStringLiteral("Open output folder"));
    Button2->setAccessibleName(QStringLiteral("Open output folder"));
    Button2->setMinimumWidth(75);

    grid->addWidget(nameCaption, 0, 0);
    grid->addWidget(FilenameEdit, 0, 1);
    grid->addWidget(phoneCaption, 0, 2);
    grid->addWidget(PhoneCombo, 0, 3);
    grid->addWidget(folderCaption, 1, 0);
    grid->addWidget(PathEdit, 1, 1);
    grid->addWidget(Button1, 1, 2);
    grid->addWidget(Button2, 1, 3);
    grid->setColumnStretch(1, 1);

    itunesCheckBox = new QCheckBox(QStringLiteral("Add to iTunes"), Panel2);
    itunesCheckBox->setObjectName(QStringLiteral("itunesCheckBox"));
    itunesCheckBox->setAccessibleName(QStringLiteral("Add to iTunes"));
    // Only where iTunes can exist.
    itunesCheckBox->setVisible(ITunesCanExist());
    SmoothEdgesCheckBox = new QCheckBox(QStringLiteral("Smooth edges"), Panel2);
    SmoothEdgesCheckBox->setObjectName(QStringLiteral("SmoothEdgesCheckBox"));
    SmoothEdgesCheckBox->setAccessibleName(QStringLiteral("Smooth edges"));
    SmoothEdgesCheckBox->setToolTip(
        QStringLiteral("Fade the ringtone in and out over 10 ms, so that it starts and loops "
                       "without a click"));
    connect(SmoothEdgesCheckBox, &QCheckBox::clicked, this,
            [this] { Guarded([this] { SmoothEdgesCheckBoxClick(); }); });
    FeedbackLabel = new QLabel(Panel2);
    FeedbackLabel->setObjectName(QStringLiteral("FeedbackLabel"));
    FeedbackLabel->setAccessibleName(QStringLiteral("Feedback"));
    FeedbackLabel->setTextFormat(Qt::PlainText);
    connect(FeedbackLabel, &QLabel::linkActivated, this, [this] {
        Guarded([this] {
            dialogs.OpenUrl(QUrl::fromLocalFile(feedbackFolder).toString().toStdString());
        });
    });
    // "Send to phone", after what the last command said (the ringtone it sends).
    SendToPhoneButton = new QPushButton(Panel2);
    SendToPhoneButton->setObjectName(QStringLiteral("SendToPhoneButton"));
    SendToPhoneButton->setText(SendToPhoneAction->text());
    SendToPhoneButton->setToolTip(SendToPhoneAction->toolTip());
    SendToPhoneButton->setAccessibleName(QStringLiteral("Send to phone"));
    SendToPhoneButton->hide();
    connect(SendToPhoneButton, &QPushButton::clicked, SendToPhoneAction, &QAction::trigger);
    PhoneMenu = new QMenu(SendToPhoneButton);
    PhoneMenu->setObjectName(QStringLiteral("PhoneMenu"));
    PhoneMenu->setAccessibleName(QStringLiteral("Send to which phone"));
    Bind(SendToPhoneAction, &Tmainform::SendToPhoneActionExecute);
    // The row keeps the button's height while the button is hidden: the panel, and so the
    // waveform, do not change size when a phone comes into reach.
    SmoothEdgesCheckBox->setMinimumHeight(SendToPhoneButton->sizeHint().height());
    auto* lastRow = new QHBoxLayout();
    lastRow->addWidget(itunesCheckBox);
    lastRow->addWidget(SmoothEdgesCheckBox);
    lastRow->addSpacing(12);
    lastRow->addWidget(FeedbackLabel, 1);
    lastRow->addWidget(SendToPhoneButton);

    auto* rows = new QVBoxLayout();
    rows->setSpacing(4);
    rows->addLayout(grid);
    rows->addLayout(lastRow);
    row->addLayout(rows, 1);

    Bevel1 = new QFrame(Panel2);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::VLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    row->addWidget(Bevel1);

    // "Create!" is the ringtone command's own widget: its state is the action's.
    CreateRingtone = new QToolButton(Panel2);
    CreateRingtone->setObjectName(QStringLiteral("CreateRingtone"));
    SplitAction->setIcon(Icon("create.svg"));
    SplitAction->setIconText(QStringLiteral("Create!"));
    CreateRingtone->setDefaultAction(SplitAction);
    CreateRingtone->setAccessibleName(QStringLiteral("Create!"));
    CreateRingtone->setIconSize(QSize(36, 36));
    CreateRingtone->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    CreateRingtone->setFont(Tahoma(13));
    CreateRingtone->setMinimumSize(92, 65);
    row->addWidget(CreateRingtone);
}

QAction* Tmainform::MakeAction(QAction*& slot, const char* name, const QString& caption,
                               const QString& group, const QKeySequence& shortcut,
                               const QString& hint, bool enabled) {
    slot = new QAction(caption, this);
    slot->setObjectName(QLatin1String(name));
    slot->setProperty("group", group);
    slot->setShortcut(shortcut);
    slot->setToolTip(hint.isEmpty() ? caption.trimmed() : hint);
    slot->setStatusTip(hint);
    slot->setEnabled(enabled);
    addAction(slot);  // its shortcut works anywhere in the window
    return slot;
}

void Tmainform::Bind(QAction* action, void (Tmainform::*handler)()) {
    // A command may start an operation, change the selection or the clipboard: the commands'
    // states follow at once.
    connect(action, &QAction::triggered, this, [this, handler] {
        // The feedback line speaks of the last command only.
        ShowFeedback(QString());
        Guarded([this, handler] { (this->*handler)(); });
        RefreshCommands();
    });
}

void Tmainform::BuildActions() {
    const QString file = QStringLiteral("File"), viewGroup = QStringLiteral("View"),
                  edit = QStringLiteral("Edit"), ops = QStringLiteral("Operations"),
                  help = QStringLiteral("Help");
    const QKeySequence none;
    const auto S = [](const char* text) { return QString::fromUtf8(text); };
    MakeAction(OpenAction, "OpenAction", S("Open"), file, QKeySequence(Qt::CTRL | Qt::Key_O),
               S("Open"), true);
    MakeAction(CloseAction, "CloseAction", S("Close"), file, none, S("Close"), true);
    MakeAction(SaveAction, "SaveAction", S("Save"), file, QKeySequence(Qt::CTRL | Qt::Key_S),
               S("Save"), true);
    MakeAction(SaveAsAction, "SaveAsAction", S("Save As..."), file, none, S("Save As..."), true);
    MakeAction(SaveSelectedAction, "SaveSelectedAction", S("Save Selected As...          "), file,
               none, S("Save Selected As..."), false);
    MakeAction(ExitAction, "ExitAction", S("Exit"), file, QKeySequence(Qt::ALT | Qt::Key_F4),
               QString(), true);
    MakeAction(ZoomInAction, "ZoomInAction", S("Zoom In                  "), viewGroup, none,
               S("Zoom In"), true);
    MakeAction(ZoomOutAction, "ZoomOutAction", S("Zoom Out"), viewGroup, none, S("Zoom Out"), true);
    MakeAction(ZoomFullAction, "ZoomFullAction", S("Zoom Full"), viewGroup, none, S("Zoom Full"),
               true);
    MakeAction(ScaleFormatAction, "ScaleFormatAction", S("Scale Format         "), viewGroup, none,
               QString(), false);
    MakeAction(UndoAction, "UndoAction", S("Undo"), edit, QKeySequence(Qt::CTRL | Qt::Key_Z),
               S("Undo"), true);
    MakeAction(RedoAction, "RedoAction", S("Redo"), edit,
               QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), S("Redo"), true);
    MakeAction(CutAction, "CutAction", S("Cut"), edit, QKeySequence(Qt::CTRL | Qt::Key_X), S("Cut"),
               false);
    MakeAction(CopyAction, "CopyAction", S("Copy"), edit, QKeySequence(Qt::CTRL | Qt::Key_C),
               S("Copy"), false);
    MakeAction(PasteAction, "PasteAction", S("Paste"), edit, QKeySequence(Qt::CTRL | Qt::Key_V),
               S("Paste"), true);
    MakeAction(DeleteAction, "DeleteAction", S("Delete"), edit, none, S("Delete"), false);
    MakeAction(SelectAllAction, "SelectAllAction", S("Select All"), edit,
               QKeySequence(Qt::CTRL | Qt::Key_A), S("Select all"), true);
    MakeAction(DeselectAllAction, "DeselectAllAction", S("Deselect All                   "), edit,
               none, S("Deselect all"), true);
    MakeAction(PlayAction, "PlayAction", S("Play"), ops, none, S("Play"), true);
    MakeAction(PauseAction, "PauseAction", S("Pause"), ops, none, S("Pause"), true);
    MakeAction(StopAction, "StopAction", S("Stop"), ops, QKeySequence(Qt::Key_Space), S("Stop"),
               true);
    MakeAction(FadeInAction, "FadeInAction", S("Fade In"), ops, none, S("Fade In"), true);
    MakeAction(FadeOutAction, "FadeOutAction", S("Fade Out"), ops, none, S("Fade Out"), true);
    MakeAction(SilenceAction, "SilenceAction", S("Insert Silence"), ops, none, S("Insert Silence"),
               true);
    MakeAction(NormalizationAction, "NormalizationAction", S("Normalization"), ops, none,
               S("Normalization"), true);
    MakeAction(ReverseAction, "ReverseAction", S("Reverse"), ops, none, S("Reverse"), true);
    MakeAction(InvertAction, "InvertAction", S("Invert"), ops, none, S("Invert"), true);
    MakeAction(AmplifyIAction, "AmplifyIAction", S("Amplify (Increase)"), ops, none,
               S("Amplify (Increase)"), true);
    MakeAction(AmplifyDAction, "AmplifyDAction", S("Amplify (Decrease)"), ops, none,
               S("Amplify (Decrease)"), true);
    MakeAction(SplitAction, "SplitAction", S("Start"), ops, none, S("Create Ringtone!"), true);
    MakeAction(ContentsAction, "ContentsAction", S("Contents"), help, QKeySequence(Qt::Key_F1),
               S("Help"), true);
    MakeAction(UpdateAction, "UpdateAction", S("Check for Updates..."), help, none,
               S("Check for Updates..."), true);
    MakeAction(AboutAction, "AboutAction", S("About"), help, none, S("About"), true);
    MakeAction(MsAction, "MsAction", S("Milliseconds"), QString(), none, QString(), true);
    MakeAction(SmplAction, "SmplAction", S("Samples"), QString(), none, QString(), true);
    MakeAction(SuggestAction, "SuggestAction", S("Suggest"), ops,
               QKeySequence(Qt::CTRL | Qt::Key_G), S("Select the chorus"), false);
    MakeAction(CancelAction, "CancelAction", S("Cancel"), ops, QKeySequence(Qt::Key_Escape),
               S("Stop playback or the chorus search"), false);
    MakeAction(LoopAction, "LoopAction", S("Loop"), ops, QKeySequence(Qt::CTRL | Qt::Key_L),
               S("Play the selection over and over, as a phone plays it"), false);
    LoopAction->setCheckable(true);
    MakeAction(PickStartAction, "PickStartAction", S("Set start"), ops, none,
               S("Set the current time as the start point"), false);
    MakeAction(PickStopAction, "PickStopAction", S("Set end"), ops, none,
               S("Set the current time as the end point"), false);
    MakeAction(SendToPhoneAction, "SendToPhoneAction", S("Send to phone"), file, none,
               S("Send the ringtone to your phone with KDE Connect"), false);
    UnitGroup = new QActionGroup(this);
    UnitGroup->setObjectName(QStringLiteral("UnitGroup"));
    for (QAction* unit : {MsAction, SmplAction}) {
        unit->setCheckable(true);
        UnitGroup->addAction(unit);
    }

    Bind(OpenAction, &Tmainform::OpenActionExecute);
    Bind(CloseAction, &Tmainform::CloseActionExecute);
    Bind(ExitAction, &Tmainform::ExitActionExecute);
    Bind(ZoomInAction, &Tmainform::ZoomInActionExecute);
    Bind(ZoomOutAction, &Tmainform::ZoomOutActionExecute);
    Bind(ZoomFullAction, &Tmainform::ZoomFullActionExecute);
    Bind(CopyAction, &Tmainform::CopyActionExecute);
    Bind(PasteAction, &Tmainform::PasteActionExecute);
    Bind(SelectAllAction, &Tmainform::SelectAllActionExecute);
    Bind(DeselectAllAction, &Tmainform::DeselectAllActionExecute);
    Bind(PlayAction, &Tmainform::PlayActionExecute);
    Bind(StopAction, &Tmainform::StopActionExecute);
    Bind(PauseAction, &Tmainform::PauseActionExecute);
    Bind(MsAction, &Tmainform::MsActionExecute);
    Bind(SmplAction, &Tmainform::SmplActionExecute);
    Bind(SuggestAction, &Tmainform::SuggestActionExecute);
    Bind(CancelAction, &Tmainform::CancelActionExecute);
    Bind(LoopAction, &Tmainform::LoopActionExecute);
    Bind(PickStartAction, &Tmainform::PickStartSClick);
    Bind(PickStopAction, &Tmainform::PickStopSClick);
}

// --- Window events ---

void Tmainform::SetReadingOrder() {
    // Tab follows the window as it is read: the header, the waveform, the toolbar left to right,
    // the time fields, the output panel, and "Create!" last.
    std::vector<QWidget*> order{PngButton1, view.get()};
    for (const char* name : {"PlayButton", "StopButton", "LoopButton", "PickStartS", "PickStopS",
                             "ZoomInButton", "ZoomOutButton", "ZoomFullButton", "SuggestButton"})
        if (auto* button = ToolBar1->findChild<QToolButton*>(QLatin1String(name)))
            order.push_back(button);
    order.insert(order.end(),
                 {HelpButton, AboutButton, selstart, selstop, sel, FilenameEdit, PhoneCombo,
                  PathEdit, Button1, Button2, itunesCheckBox, SmoothEdgesCheckBox, FeedbackLabel,
                  SendToPhoneButton, CreateRingtone});
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void Tmainform::FormCreate() {
    // No playback runs yet.
    PlaybackIdle.set();

    // The hand-off and the clipboard come first: the document reaches the UI thread and the
    // clipboard through them.
    uiQueue = std::make_unique<QtUiQueue>([this](const std::string& m) { ShowHandlerError(m); });
    clipboard = std::make_unique<QtClipboard>();
    progress = std::make_unique<TProgress>(this);
    connect(progress.get(), &TProgress::cancelled, this, [this] {
        Guarded([this] { CancelActionExecute(); });
        RefreshCommands();
    });

    // The document and its callbacks.
    document = std::make_unique<Twavefile>(uiQueue->queue(), dialogs, clipboard.get());
    readyCallback = ScopedCallback(document->onReady, [this](Twavefile&, bool succeeded) {
        operationSucceeded = succeeded;
        onReady();
    });
    actionCallback = ScopedCallback(
        document->OnAction, [this](Twavefile&, bool undo, bool redo) { OnAction(undo, redo); });
    loadedCallback = ScopedCallback(document->onLoaded, [this](Twavefile&, bool) { onLoaded(); });
    // Playback stops before the document lets go of the audio it streams from.
    releasingCallback = ScopedCallback(document->onReleasing, [this](Twavefile&) {
        if (playback) playback->Stop();
        view->Stop();
    });
    ringtone = std::make_unique<RingtoneExport>(*document, dialogs, &AddFileToITunes);
    // The phones KDE Connect reaches, listed beside the window from the start.
    phoneSender = std::make_unique<PhoneSender>();
    connect(phoneSender.get(), &PhoneSender::devicesChanged, this, [this] {
        Guarded([this] { PhonesChanged(); });
        RefreshCommands();
    });
    connect(phoneSender.get(), &PhoneSender::sent, this,
            [this](const QString& file, const QString& phone, const QString& error) {
                Guarded([&] { RingtoneSent(file, phone, error); });
                RefreshCommands();
            });

    // Settings and the output folder.
    LoadSettings(config);
    PathEdit->setText(Q(config.outfolder));

    // Placement. The smallest size is an outer size: the platform window is made first, so that
    // whatever frame is known already counts.
    winId();
    {
        const QSize frame = frameGeometry().size() - size();
        setMinimumSize(MinimumWidth - frame.width(), MinimumHeight - frame.height());
    }
    WindowPlacement::Restore(*this, config, LoadWindowGeometry());

    // Dropped files, and the clipboard.
    setAcceptDrops(true);
    connect(clipboard.get(), &QtClipboard::changed, this, &Tmainform::ClipboardChanged);
    clipboardAudio = clipboard->HasWaveData();

    // Add to iTunes, the phone, smooth edges, and the time fields' unit.
    itunesCheckBox->setChecked(config.itunesexport);
    {
        const QSignalBlocker quiet(PhoneCombo);
        PhoneCombo->setCurrentIndex(static_cast<int>(Phone()));
    }
    SmoothEdgesCheckBox->setChecked(config.smoothedges);
    const bool samples = config.selectiontype != 0;
    (samples ? SmplAction : MsAction)->setChecked(true);
    SetFieldMode(samples);

    // The view.
    view = std::make_unique<TWaveView>(uiQueue->queue(), Panel1);
    view->setObjectName(QStringLiteral("view"));
    view->setAccessibleName(QStringLiteral("Waveform"));
    view->setAccessibleDescription(
        QStringLiteral("The audio. Arrows, Home and End move the cursor, with Shift they select; "
                       "Space plays."));
    view->colors.backColor = config.backcolor;
    view->colors.waveColor = config.wavecolor;
    view->colors.scaleColor = config.scalecolor;
    view->Backgroundcolor = ViewBackgroundColor;
    view->Background = Image1->pixmap().toImage();
    view->document = document.get();
    Panel1->layout()->addWidget(view.get());
    cursorCallback = ScopedCallback(
        view->OnCursor, [this](TWaveView&, std::uint32_t position, std::uint32_t positions) {
            onCursor(position, positions);
        });
    selectCallback = ScopedCallback(
        view->OnSelect, [this](TWaveView&, std::uint32_t start, std::uint32_t stop,
                               std::uint32_t startms, std::uint32_t stopms, bool selected) {
            onSelect(start, stop, startms, stopms, selected);
        });
    rangeCallback = ScopedCallback(view->OnRange,
                                   [this](const TScrollRange& range) { ShowScrollRange(range); });
    view->setEnabled(true);
    view->setFocusPolicy(Qt::StrongFocus);
    SetReadingOrder();
    view->timeRulerMs = !samples;
    view->Repaint();

    // The window's state: the selection, playback, the save question.
    selection = new SelectionModel(this);
    connect(selection, &SelectionModel::changed, this, [this](const TSelection& shown) {
        ShowSelection(shown);
        RefreshCommands();
    });
    playback = std::make_unique<PlaybackControl>(*view, dialogs);
    connect(playback.get(), &PlaybackControl::changed, this,
            [this](bool playing) { playprocess(playing); });
    unsaved = std::make_unique<UnsavedChanges>(dialogs, [this] {
        bool started = false;
        Guarded([&] { started = SaveDocument(); });
        return started;
    });
    suggest = std::make_unique<ChorusSuggest>(uiQueue->queue());
    CreateLoudness();
    edges = std::make_unique<EdgeCleaner>(uiQueue->queue());
    ShowSelection(selection->Selection());
    BuildContextMenu();

    // The version checker; no check runs until asked for.
    updateDialogs = std::make_unique<UpdateDialogs>(dialogs);
    versionCheck = std::make_unique<TVersionCheck>(*updateDialogs);
    const QString site = QLatin1String(TVersionCheck::kUpdateServer);
    versionCheck->URLCurrVerFile = site + QStringLiteral("/kestrune/kestrune.xml");
    versionCheck->DownloadURL = site + QStringLiteral("/downloads/kestrune.exe");
    versionCheck->SiteName = QUrl(site).host();
    versionCheck->FailureDlg = true;
    versionCheck->DownloadDlg = true;
    FormCreateCommands();

    // Shortcuts of enabled actions win over the focused control; Space is the window's.
    qApp->installEventFilter(this);
    filtering = true;

    FormResize();
    RefreshCommands();
    // Edits a crashed Kestrune left behind come before the command line: a recovered document
    // takes the window's place.
    recovery = std::make_unique<RecoveryOffer>(dialogs, *document);
    document->KeepRecoveryManifest();
    bool recovering = false;
    Guarded([&] { recovering = recovery->Offer({config.tempfolder, SystemTempFolder()}); });
    // The command line.
    if (arguments.size() == 1 && !recovering)
        Guarded([this] { openfile(QFileInfo(arguments[0]).absoluteFilePath().toStdString()); });
    phoneSender->Refresh();
    RefreshCommands();
}

void Tmainform::EndKeepingEdits() {
    // While an operation runs Modified is the worker's: keep the files in any case (a start
    // finds nothing to offer in a manifest without edits, and only cleans up).
    if (document->Busy() || document->Modified()) document->LeaveForRecovery();
    endingKeepsEdits = true;
    close();
    // A question open at this moment has its own event loop: end them all.
    QCoreApplication::exit(0);
}

TWindowSituation Tmainform::Situation() const {
    TWindowSituation s;
    // An edit makes the document "not ready" while it runs; the window still shows it.
    const bool shown = documentShown && (document->Busy() || document->Ready());
    if (document->Busy())
        s.document = shown ? TDocumentSituation::Busy : TDocumentSituation::Loading;
    else
        s.document = shown ? TDocumentSituation::Ready : TDocumentSituation::Absent;
    s.selection = selection->Active() && selection->Selection().length() > 0;
    s.clipboardAudio = clipboardAudio;
    s.playing = playback->Playing();
    s.looping = playback->Looping();
    s.canUndo = canUndo;
    s.canRedo = canRedo;
    s.modified = documentModified;
    s.analysing = suggest->Running();
    s.cancellable = document->Busy() && (document->Operation() == TOperation::Load ||
                                         document->Operation() == TOperation::Export);
    s.phoneReachable = !phoneSender->Devices().empty();
    s.ringtoneWritten = !ringtone->LastWritten().empty();
    s.sendingToPhone = phoneSender->Sending();
    return s;
}

void Tmainform::RefreshCommands() {
    if (!document->Busy()) {
        // The worker writes these while an edit runs: they are read only between operations.
        documentModified = document->Modified();
        canUndo = !document->UndoStack().IsEmpty();
        canRedo = !document->RedoStack().IsEmpty();
    }
    const TWindowSituation situation = Situation();
    const TCommandState c = DeriveCommandState(situation);
    commands = c;
    const auto set = [](bool on, std::initializer_list<QAction*> actions) {
        for (QAction* a : actions) a->setEnabled(on);
    };
    set(c.open, {OpenAction});
    set(c.close, {CloseAction});
    set(c.save, {SaveAction});
    set(c.saveAs, {SaveAsAction});
    set(c.createRingtone, {SaveSelectedAction, SplitAction});
    set(c.exit, {ExitAction});
    set(c.zoom, {ZoomInAction, ZoomOutAction, ZoomFullAction});
    set(c.scaleFormat, {ScaleFormatAction});
    set(c.undo, {UndoAction});
    set(c.redo, {RedoAction});
    set(c.cut, {CutAction});
    set(c.copy, {CopyAction});
    set(c.paste, {PasteAction});
    set(c.deleteRange, {DeleteAction});
    set(c.selectAll, {SelectAllAction});
    set(c.deselectAll, {DeselectAllAction});
    set(c.play, {PlayAction});
    set(c.stop, {StopAction});
    set(c.pause, {PauseAction});
    set(c.playEdges, {PlayStartAction, PlayEndAction});
    set(c.loop, {LoopAction});
    LoopAction->setChecked(c.looping);
    set(c.cleanEdges, {SnapAction, TrimSilenceAction});
    set(c.fades, {FadeInAction, FadeOutAction});
    set(c.wholeEffects,
        {NormalizationAction, ReverseAction, InvertAction, AmplifyIAction, AmplifyDAction});
    set(c.insertSilence, {SilenceAction});
    set(c.help, {ContentsAction, UpdateAction, AboutAction});
    set(c.units, {MsAction, SmplAction});
    set(c.pickTimes, {PickStartAction, PickStopAction});
    set(c.suggest, {SuggestAction});
    set(c.cancel, {CancelAction});
    set(c.sendToPhone, {SendToPhoneAction});
    SendToPhoneButton->setVisible(c.sendToPhoneShown);
    SendToPhoneButton->setEnabled(c.sendToPhone);
    for (QWidget* w : std::initializer_list<QWidget*>{selstart, selstop, sel})
        w->setEnabled(c.selectionFields);
    // Space plays while stopped and stops while playing.
    PlayAction->setShortcut(situation.playing ? QKeySequence() : QKeySequence(Qt::Key_Space));
    StopAction->setShortcut(situation.playing ? QKeySequence(Qt::Key_Space) : QKeySequence());
    // Scrolling makes sense when the document is longer than the page by 100 frames or more.
    Scroll->setEnabled(situation.document == TDocumentSituation::Ready &&
                       view->ScrollRange().maximum >= 100);
    RefreshLoudness(c);
    // The progress dialog follows an operation (or the chorus finder) only while one runs.
    if (document->Busy() || situation.analysing) {
        if (!ProgressTimer->isActive()) ProgressTimer->start();
    } else if (ProgressTimer->isActive()) {
        ProgressTimer->stop();
    }
}

void Tmainform::ShowScrollRange(const TScrollRange& range) {
    const auto clamp = [](std::uint32_t v) {
        return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX));
    };
    const QSignalBlocker quiet(Scroll);
    Scroll->setRange(0, clamp(range.maximum));
    Scroll->setPageStep(clamp(range.page));
    Scroll->setSingleStep(clamp(range.singleStep));
    Scroll->setValue(clamp(range.position));
    Scroll->setEnabled(commands.zoom && !document->Busy() && range.maximum >= 100);
}

bool Tmainform::FormCloseQuery() {
    if (endingKeepsEdits) return true;
    if (RefuseWhileBusy()) return false;
    if (!document->Ready() || !document->Modified()) return true;
    askingClose = true;
    closeAnswered = false;
    unsaved->Ask(true, [this] {
        if (askingClose) {
            closeAnswered = true;  // No: the window closes now
            return;
        }
        // Yes: the save has been written; the window closes from the event loop.
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    });
    askingClose = false;
    return closeAnswered;
}

void Tmainform::FormClose() {
    // PlaybackIdle lives as long as the program: the player and any worker may still use it.
    const QByteArray geometry = WindowPlacement::Store(*this, config);
    SaveSettings(config);
    if (!geometry.isEmpty()) SaveWindowGeometry(geometry);
    playback->Stop();
}

void Tmainform::closeEvent(QCloseEvent* event) {
    bool close = false;
    Guarded([&] { close = FormCloseQuery(); });
    if (!close) {
        event->ignore();
        return;
    }
    Guarded([this] { FormClose(); });
    event->accept();
}

void Tmainform::FormResize() {
    const int outer = frameGeometry().width();
    Panel5->move(outer / 2 - TimeGroupWidth / 2, Panel5->y());
    const int right = Panel3->width() - 12;
    sellenLabel->setGeometry(right - 110, 6, 110, 20);
    if (auto* caption = Panel3->findChild<QLabel*>(QStringLiteral("SellenCaption")))
        caption->setGeometry(right - 110, 28, 110, 15);
    // The song and artist stop short of the time group.
    const int room = std::max(Panel5->x() - 60 - 8, 40);
    SongLabel->resize(room, std::max(20, SongLabel->fontMetrics().height()));
    ArtistLabel->resize(room, std::max(15, ArtistLabel->fontMetrics().height()));
    ElideSongTitle();
}

void Tmainform::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (Panel5) FormResize();
}

void Tmainform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    titleBarChecked = WindowPlacement::KeepTitleBarOnScreen(*this);
}

void Tmainform::CheckTitleBar() {
    titleBarChecked = WindowPlacement::KeepTitleBarOnScreen(*this);
    // A window manager may set the frame's extents a while after the first exposure (seconds,
    // on a busy machine); they bring no event of their own, so the window looks again until
    // it has them, for as long as its placing is checked at all.
    if (!titleBarChecked && firstExposed.isValid() && firstExposed.elapsed() < SettlingMs)
        QTimer::singleShot(50, this, [this] {
            if (!titleBarChecked && isVisible()) CheckTitleBar();
        });
}

void Tmainform::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager tells the frame once it has framed the window, and may still place
    // the window for a while after that (seconds, on a busy machine): its moves while it settles
    // are checked too. Later moves are the user's own.
    const bool settling = firstExposed.isValid() && firstExposed.elapsed() < SettlingMs;
    if ((!titleBarChecked || settling) && isVisible())
        titleBarChecked = WindowPlacement::KeepTitleBarOnScreen(*this) || titleBarChecked;
}

void Tmainform::ScrollChange() {
    view->ScrollTo(static_cast<std::uint32_t>(std::max(Scroll->value(), 0)));
}

void Tmainform::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void Tmainform::dropEvent(QDropEvent* event) {
    // Only the first file counts; the others are ignored.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const std::string name = urls.first().toLocalFile().toStdString();
    // The drop returns to the other program first; the file opens from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            Guarded([this, &name] { openfile(name); });
            RefreshCommands();
        },
        Qt::QueuedConnection);
}

void Tmainform::ClipboardChanged(bool wave) {
    clipboardAudio = wave;
    RefreshCommands();
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Exposed, the window has been framed: its title bar must lie on the screen.
    if (type == QEvent::Expose && !firstExposed.isValid() &&
        watched == static_cast<QObject*>(windowHandle()))
        firstExposed.start();
    if (type == QEvent::Expose && !titleBarChecked &&
        watched == static_cast<QObject*>(windowHandle()))
        CheckTitleBar();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress ||
        type == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != this) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (type == QEvent::ShortcutOverride) {
            // A text field keeps its editing keys (Ctrl+X, Ctrl+A, Home, ...): from it only
            // Space, F1 and Escape act on the window. Elsewhere a focused control claiming a
            // key (Space on a button) loses it to an enabled action of this window.
            if (qobject_cast<QLineEdit*>(widget) != nullptr && !WindowKeyInTextField(*key))
                return false;
            for (QAction* action : actions()) {
                if (action->isEnabled() && !action->shortcut().isEmpty() &&
                    action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                    event->ignore();
                    return true;
                }
            }
            return false;
        }
        // Return and Enter work the focused control, as Space would elsewhere: a button is
        // pressed, a box ticked, a list opened.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (type == QEvent::KeyPress && enter &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && widget->isEnabled()) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                button->click();
                return true;
            }
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                combo->showPopup();
                return true;
            }
        }
        // Space is the window's play and stop key everywhere: when no action took it (nothing
        // to play), it still never presses the focused button or types into a field.
        return key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
    }
    if (type == QEvent::FocusIn && (watched == selstart || watched == selstop)) {
        // A time field selects its text when it gets the focus, so typing replaces it (after
        // the click that gave the focus has placed the text cursor).
        QTimer::singleShot(0, static_cast<QLineEdit*>(watched), &QLineEdit::selectAll);
    }
    if (watched == SongLabel && type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            SongLabel->rect().contains(mouse->position().toPoint())) {
            Guarded([this] { OpenActionExecute(); });
            RefreshCommands();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Commands of this file ---

void Tmainform::ExitActionExecute() {
    close();
}

void Tmainform::ZoomInActionExecute() {
    if (RefuseWhileBusy()) return;
    view->ZoomIn();
}

void Tmainform::ZoomOutActionExecute() {
    if (RefuseWhileBusy()) return;
    view->ZoomOut();
}

void Tmainform::ZoomFullActionExecute() {
    if (RefuseWhileBusy()) return;
    view->ZoomFull();
}

void Tmainform::CopyActionExecute() {
    if (RefuseWhileBusy()) return;
    const TSelection& s = selection->Selection();
    if (!s.active) return;
    document->Copy(s.start, s.end);
}

void Tmainform::PasteActionExecute() {
    if (RefuseWhileBusy()) return;
    document->Paste(view->cursorFrame());
}

void Tmainform::OnAction(bool undo, bool redo) {
    canUndo = undo;
    canRedo = redo;
    RefreshCommands();
}

bool Tmainform::RefuseWhileBusy() {
    if (!document->Busy()) return false;
    dialogs.MessageDlg("Please wait. Operation in progress...", TMsgDlgType::Confirmation, mbOK);
    return true;
}

}  // namespace kestrune
