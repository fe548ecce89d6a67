/*
 * Lets the operator choose a port type and port number, and shows driver details beside them. The
 * choices live in the PortForm passed to the constructor, not in the widgets: each operator action
 * goes to the form first, then Refresh copies the form's fields back to the screen. Adapter search
 * results are the exception. They are kept here in probed_, by port type, filled through Probe on
 * a button click and dropped whenever the dialog is shown.
 */
#include "ui/TPortForm.h"

#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabBar>

#include "bus/Portun.h"
#include "ui/Widgets.h"

namespace {

// Wide enough for a port type's description on one line.
constexpr int kClientWidth = 600;
// The centre panel ends at 40 + 262 = 302 and the buttons at 314 + 30 = 344, which leaves 14
// pixels below them.
constexpr int kClientHeight = 358;

QLabel* Caption(const char* text, QWidget* parent, int left, int top) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The size is fixed because the text arrives later, through Refresh. Plain text keeps driver
// strings from being read as markup.
QLabel* Value(QWidget* parent, int left, int top, int width) {
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, 18);
    label->setFont(ArialPx(13, true));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// The font must be set before Build: Caption sizes each label once, from the font it inherits at
// that moment.
TPortForm::TPortForm(PortForm& form, QWidget* parent) : QDialog(parent), form_(form) {
    setWindowTitle(QStringLiteral("Strandnet Port Selection"));
    setFont(ArialPx(13));
    Build();
    setFixedSize(kClientWidth, kClientHeight);
}

void TPortForm::Build() {
    auto* heading = new QLabel(QStringLiteral("Select the Desired Strandnet Port"), this);
    heading->setFont(ArialPx(16, true));
    heading->setAlignment(Qt::AlignCenter);
    heading->setGeometry(0, 10, kClientWidth, 22);

    auto* centerPanel = new QFrame(this);
    centerPanel->setFrameShape(QFrame::Panel);
    centerPanel->setFrameShadow(QFrame::Raised);
    centerPanel->setGeometry(8, 40, kClientWidth - 16, 262);

    auto* portGroup = new QGroupBox(QStringLiteral("Port Selection"), centerPanel);
    portGroup->setGeometry(8, 8, 236, 212);
    Caption("PC Port Type:", portGroup, 10, 30);
    PortTypeLabel = Value(portGroup, 124, 30, 90);
    Caption("Adapter Required:", portGroup, 10, 62);
    AdapterLabel = Value(portGroup, 124, 62, 90);
    Caption("Port Number:", portGroup, 10, 98);
    PortNumSpin = new ArrowSpin(portGroup);
    // Refresh reads sixteen results per port type, one for each value of this range.
    PortNumSpin->setRange(0, 15);
    PortNumSpin->setGeometry(124, 94, 56, 26);
    LookButton = new QPushButton(QStringLiteral("&Look for Adapters"), portGroup);
    LookButton->setGeometry(10, 130, 150, 28);
    LookButton->setToolTip(
        QStringLiteral("Opens each port of the shown type and closes it again, to see which have an adapter. "
                       "Nothing is sent to the ports: no setup, no bus reset."));
    AdaptersLabel = new QLabel(portGroup);
    AdaptersLabel->setGeometry(10, 162, 220, 46);
    AdaptersLabel->setWordWrap(true);
    AdaptersLabel->setTextFormat(Qt::PlainText);
    AdaptersLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    AdvanceGroup = new QGroupBox(QStringLiteral("Driver Info"), centerPanel);
    // The width is 600 - 16 - 260 = 324, so the group ends at 576, 8 pixels short of the panel's
    // right edge at 584.
    AdvanceGroup->setGeometry(252, 8, kClientWidth - 16 - 260, 212);
    Caption("Version:", AdvanceGroup, 10, 30);
    VersionLabel = Value(AdvanceGroup, 104, 30, 110);
    Caption("Release Date:", AdvanceGroup, 10, 56);
    DateLabel = Value(AdvanceGroup, 104, 56, 110);
    Caption("Misc:", AdvanceGroup, 10, 82);
    MiscMemo = new QPlainTextEdit(AdvanceGroup);
    MiscMemo->setGeometry(10, 100, AdvanceGroup->width() - 16, 64);
    MiscMemo->setReadOnly(true);
    MiscMemo->setFrameStyle(QFrame::NoFrame);
    // Long lines stay whole, so Refresh decides whether a horizontal scroll bar is needed.
    MiscMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MiscMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPalette = MiscMemo->palette();
    // Gives the read-only memo the button colour as its background, so it doesn't look like an
    // input field.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    MiscMemo->setPalette(memoPalette);

    DeviceTab = new QTabBar(centerPanel);
    DeviceTab->setShape(QTabBar::RoundedSouth);
    DeviceTab->setDrawBase(true);
    DeviceTab->setGeometry(8, 226, kClientWidth - 32, 30);

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setGeometry(kClientWidth / 2 - 96, 314, 88, 30);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(kClientWidth / 2 + 8, 314, 88, 30);

    // Until the operator picks a port type no tab is selected, but a tab bar
    // always shows one as current: a click on that tab must count too.
    const auto pickTab = [this](int index) {
        if (index == form_.TabIndex) return;
        form_.DeviceTabChange(index);
        Refresh();
    };
    connect(DeviceTab, &QTabBar::tabBarClicked, this, pickTab);
    // Covers a change of tab made without a click, as by keyboard. Where both signals arrive for
    // one tab, the index check in pickTab drops the one the form already reflects.
    connect(DeviceTab, &QTabBar::currentChanged, this, pickTab);
    connect(PortNumSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        form_.SetPortNumSpin(value);
        Refresh();
    });
    connect(OkButton, &QPushButton::clicked, this, &TPortForm::OkButtonClick);
    connect(LookButton, &QPushButton::clicked, this, &TPortForm::LookButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TPortForm::reject);
}

// Refresh runs whatever the result, so the widgets show what the form holds even when false is
// returned.
bool TPortForm::FormCreate() {
    const bool created = form_.FormCreate();
    Refresh();
    return created;
}

void TPortForm::Refresh() {
    // The form's own changes must not come back to it as the operator's.
    const QSignalBlocker tabBlock(DeviceTab);
    const QSignalBlocker spinBlock(PortNumSpin);

    // Counts are compared first, so the loop never indexes past the end of Tabs; it stops at the
    // first differing name.
    bool sameTabs = DeviceTab->count() == static_cast<int>(form_.Tabs.size());
    for (int i = 0; sameTabs && i < DeviceTab->count(); ++i)
        sameTabs = DeviceTab->tabText(i) == QString::fromStdString(form_.Tabs[static_cast<size_t>(i)]);
    if (!sameTabs) {
        while (DeviceTab->count() > 0) DeviceTab->removeTab(0);
        for (const auto& tab : form_.Tabs) DeviceTab->addTab(QString::fromStdString(tab));
    }
    // With a negative TabIndex the bar keeps its own current tab, although the form has none
    // selected.
    if (form_.TabIndex >= 0 && form_.TabIndex < DeviceTab->count())
        DeviceTab->setCurrentIndex(form_.TabIndex);

    PortTypeLabel->setText(QString::fromStdString(form_.PortTypeLabel));
    AdapterLabel->setText(QString::fromStdString(form_.AdapterLabel));
    VersionLabel->setText(QString::fromStdString(form_.VersionLabel));
    DateLabel->setText(QString::fromStdString(form_.DateLabel));
    PortNumSpin->setValue(form_.PortNumSpin);

    const QString misc = QString::fromStdString(form_.MiscMemo);
    // Setting the text again would reset the memo's cursor and scroll position, so equal text is
    // left alone.
    if (MiscMemo->toPlainText() != misc) MiscMemo->setPlainText(misc);
    // The scroll bar only where the text does not fit between the memo's
    // left edge and the group's right edge.
    const int room = AdvanceGroup->contentsRect().width() - MiscMemo->x();
    // The width measured is that of MessureLabel, not of the memo's own text, but in the memo's
    // font. An exact fit, such as 300 against 300, still shows the scroll bar.
    const int needed =
        QFontMetrics(MiscMemo->font()).horizontalAdvance(QString::fromStdString(form_.MessureLabel));
    MiscMemo->setHorizontalScrollBarPolicy(room > needed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);

    // The adapters of the shown type, once the operator has asked.
    QString adapters;
    const bool typeShown = form_.TabIndex >= 0 && form_.TabIndex < 16;
    LookButton->setVisible(static_cast<bool>(Probe));
    LookButton->setEnabled(typeShown);
    // Uses find so that a type not yet searched gets no entry; having none is what brings up the
    // hint below instead of results.
    const auto found =
        typeShown ? probed_.find(form_.TabPortTypes[static_cast<size_t>(form_.TabIndex)]) : probed_.end();
    if (Probe && found == probed_.end()) {
        adapters =
            QStringLiteral("Look for Adapters opens and closes each port of this type; nothing is sent.");
    } else if (Probe) {
        QStringList ports;
        // With adapters on ports 1 and 3 and port 2 chosen, the text reads "An adapter answers on:
        // 1, 3. Port 2: none."
        for (int port = 0; port < 16; ++port)
            if (found->second[static_cast<size_t>(port)]) ports << QString::number(port);
        const bool here = found->second[static_cast<size_t>(form_.PortNumSpin & 15)];
        if (ports.isEmpty())
            adapters = QStringLiteral("No adapter answers on a port of this type.");
        else
            adapters = QStringLiteral("An adapter answers on: %1.").arg(ports.join(QStringLiteral(", "))) +
                       (here ? QString() : QStringLiteral(" Port %1: none.").arg(form_.PortNumSpin));
    }
    if (AdaptersLabel->text() != adapters) AdaptersLabel->setText(adapters);
}

// Only on the operator's word: other equipment may hang on the ports.
void TPortForm::LookButtonClick() {
    if (!Probe || form_.TabIndex < 0 || form_.TabIndex >= 16) return;
    const int16_t type = form_.TabPortTypes[static_cast<size_t>(form_.TabIndex)];
    // A repeated search replaces the earlier result for this type; other types keep theirs.
    probed_[type] = Probe(type);
    Refresh();
}

// The form takes the choice before accept ends the dialog, so the caller finds it settled.
void TPortForm::OkButtonClick() {
    form_.OkButtonClick();
    Refresh();
    accept();
}

// Overridden rather than handled in a button slot because Escape and closing the window also end
// here, and the form must hear of those too.
void TPortForm::reject() {
    form_.CancelButtonClick();
    Refresh();
    QDialog::reject();
}

void TPortForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Adapters may have come or gone since it last showed.
    probed_.clear();
    Refresh();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Uses the outer frame, title bar included, since move places the frame's corner and not
        // the client area's.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
