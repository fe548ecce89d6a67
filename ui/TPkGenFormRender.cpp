// Showing the core's state in the main window's widgets.
#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

#include "app/PkGenCore.h"
#include "ui/TPkGenForm.h"
#include "ui/Widgets.h"

namespace {

QColor ToColor(const Rgb& rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}

// Where Render keeps each text it shows from the core.
enum ShownText : size_t {
    kCaption,
    kReadButton,
    kWriteButton,
    kTypeLabel,
    kROMLabel,
    kTypeDestLabel,
    kROMDestLabel,
    kStatusLabel,
    kSourceStatusLabel,
    kStatusPanel,
    kFingerprintLabel,
    kExpectedImage,
    kImageLabel,
    kShownTexts
};

// Shows the core's text through `current` and `set`, converting it only when
// it changed since it was last shown.
template <class Current, class Set>
void ShowText(std::optional<std::string>& shown, const std::string& text, Current current, Set set) {
    if (shown == text) return;
    shown = text;
    const QString converted = QString::fromStdString(text);
    if (current() != converted) set(converted);
}

template <class Widget>
void SetText(Widget* widget, std::optional<std::string>& shown, const std::string& text) {
    ShowText(
        shown, text, [widget] { return widget->text(); }, [widget](const QString& t) { widget->setText(t); });
}

void SetSpin(QSpinBox* spin, int value) {
    const QSignalBlocker block(spin);
    if (spin->value() != value) spin->setValue(value);
}

void SetRadio(QButtonGroup* group, int item) {
    for (QAbstractButton* button : group->buttons()) {
        const QSignalBlocker block(button);
        // An exclusive group keeps one button checked; "none chosen" needs
        // the group to let go for a moment.
        group->setExclusive(false);
        button->setChecked(group->id(button) == item);
        group->setExclusive(true);
    }
}

// One label of the grid. `plain` is the colour a cell has before any class
// gave it one.
void ShowCell(QLabel* label, const GridCell& cell, const LabelBox& box, bool bold, const QColor& plain) {
    // Each setter repaints its label even when nothing changes: set only
    // what the grid changed.
    const QRect geometry(box.Left, box.Top, box.Width, box.Height);
    if (label->geometry() != geometry) label->setGeometry(geometry);
    // Narrow windows can fit sizes of 0 and below; the smallest real size
    // stands in.
    const QFont& font = GridFont(std::max(box.FontSize, 1), bold);
    if (label->font() != font) label->setFont(font);
    const QString text = DisplayText(cell.Text);
    if (label->text() != text) label->setText(text);
    const QColor window = cell.Colored ? ToColor(cell.Background) : plain;
    const QColor foreground = ToColor(cell.Foreground);
    if (label->palette().color(QPalette::Window) != window ||
        label->palette().color(QPalette::WindowText) != foreground) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, foreground);
        label->setPalette(palette);
    }
    if (label->isVisibleTo(label->parentWidget()) != cell.Visible) label->setVisible(cell.Visible);
}

// `text` in at most two lines of `width`: broken at the last blank that lets
// the first line fit, the second cut at its end where it is longer still. A
// ROM number or a file name stays whole where two lines hold it.
QString TwoLines(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    int cut = -1;
    for (int blank = text.indexOf(QLatin1Char(' ')); blank > 0;
         blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
        if (metrics.horizontalAdvance(text.left(blank)) > width) break;
        cut = blank;
    }
    if (cut < 0) return metrics.elidedText(text, Qt::ElideRight, width);
    return text.left(cut) + QLatin1Char('\n') + metrics.elidedText(text.mid(cut + 1), Qt::ElideRight, width);
}

}  // namespace

void TPkGenForm::Render() {
    static_assert(kShownTexts == std::tuple_size_v<decltype(shownTexts_)>);
    ShowText(
        shownTexts_[kCaption], core_.WindowTitle(), [this] { return windowTitle(); },
        [this](const QString& t) { setWindowTitle(t); });
    SetText(ReadButton, shownTexts_[kReadButton], core_.ReadButtonCaption);
    SetText(WriteButton, shownTexts_[kWriteButton], core_.WriteButtonCaption);
    SetText(TypeLabel, shownTexts_[kTypeLabel], core_.TypeLabel);
    SetText(ROMLabel, shownTexts_[kROMLabel], core_.ROMLabel);
    SetText(TypeDestLabel, shownTexts_[kTypeDestLabel], core_.TypeDestLabel);
    SetText(ROMDestLabel, shownTexts_[kROMDestLabel], core_.ROMDestLabel);
    SetText(StatusLabel, shownTexts_[kStatusLabel], core_.ShownStatusLabel());
    SetText(SourceStatusLabel, shownTexts_[kSourceStatusLabel], core_.SourceStatusLabel());
    SetText(StatusPanel, shownTexts_[kStatusPanel], core_.StatusBarText);
    ShowText(
        shownTexts_[kImageLabel], core_.ImageLabel(), [this] { return ImageLabel->toolTip(); },
        [this](const QString& t) {
            ImageLabel->setToolTip(t);
            ImageLabel->setText(TwoLines(t, ImageLabel->fontMetrics(), ImageLabel->width()));
        });
    // The label has room for 16 digits; the whole value is its tip.
    ShowText(
        shownTexts_[kFingerprintLabel], core_.FingerprintLabel(), [this] { return FingerprintLabel->text(); },
        [this](const QString& t) {
            FingerprintLabel->setText(t);
            FingerprintLabel->setToolTip(t.isEmpty() ? QString()
                                                     : QStringLiteral("SHA-256 of the image: ") +
                                                           QString::fromStdString(core_.Fingerprint()));
        });
    ShowText(
        shownTexts_[kExpectedImage], core_.ExpectedImage, [this] { return ExpectedImageEdit->text(); },
        [this](const QString& t) {
            const QSignalBlocker block(ExpectedImageEdit);
            ExpectedImageEdit->setText(t);
        });
    // Only while neither a read nor a write runs may a file be loaded, and
    // only while no device is being read or written may one be saved; the
    // core refuses the click as well, the window shows it.
    const ShownState state{core_.NoDeviceVisible,    core_.FileButtonsEnabled(), core_.SaveEnabled(),
                           core_.VerifyAfterWriting, core_.CarefulSourceRead,    core_.ActivePage,
                           core_.Pages.ItemIndex()};
    const bool stateMoved = shownState_ != state;
    if (stateMoved) {
        ShowNoDevice(state.noDevice);
        if (ReadFileButton->isEnabled() != state.fileButtons) ReadFileButton->setEnabled(state.fileButtons);
        if (SaveButton->isEnabled() != state.save) SaveButton->setEnabled(state.save);
        if (MenuVerify->isChecked() != state.verify) MenuVerify->setChecked(state.verify);
        if (MenuCareful->isChecked() != state.careful) MenuCareful->setChecked(state.careful);
        MenuOpen->setEnabled(state.fileButtons);
        MenuSave->setEnabled(state.save);
        if (NoteBook->currentIndex() != state.page) {
            const QSignalBlocker block(NoteBook);
            NoteBook->setCurrentIndex(state.page);
        }
        shownState_ = state;
    }
    RenderPages(stateMoved);
    RenderGrid();
    RenderSetup();
    RenderSession();
    SyncTimer();
}

void TPkGenForm::RenderSession() {
    const PkGenCore::ProgressState progress = core_.Progress();
    const auto shown = std::make_tuple(progress.shown, progress.value, progress.maximum, progress.text,
                                       progress.pulled, static_cast<int>(core_.Mode));
    if (shownProgress_ != shown) {
        shownProgress_ = shown;
        const bool reading = core_.Mode == CycleMode::ReadSource;
        for (StepBar* bar : {ReadProgress, WriteProgress}) {
            const bool mine = progress.shown && (bar == ReadProgress) == reading;
            if (!mine) {
                if (bar->isVisibleTo(bar->parentWidget())) bar->hide();
                continue;
            }
            bar->Show(progress.value, progress.maximum, QString::fromStdString(progress.text));
            // A device gone in the middle shows in red across the bar.
            const QColor highlight =
                progress.pulled ? QColor(192, 0, 0) : palette().color(QPalette::Highlight);
            const QColor base = progress.pulled ? QColor(255, 210, 210) : palette().color(QPalette::Base);
            if (bar->palette().color(QPalette::Highlight) != highlight ||
                bar->palette().color(QPalette::Base) != base) {
                QPalette colours = bar->palette();
                colours.setColor(QPalette::Highlight, highlight);
                colours.setColor(QPalette::Base, base);
                bar->setPalette(colours);
            }
            if (!bar->isVisibleTo(bar->parentWidget())) bar->show();
        }
    }
    if (MenuBlankOnly->isChecked() != core_.WriteBlankOnly) MenuBlankOnly->setChecked(core_.WriteBlankOnly);
    const QString job = QString::fromStdString(core_.JobLabel());
    if (JobLabel->text() != job) JobLabel->setText(job);
    if (JobLabel->isHidden() != job.isEmpty()) JobLabel->setVisible(!job.isEmpty());
    const DeviceLog& devices = core_.Devices;
    if (devicesVersion_ == core_.SessionVersion()) return;
    devicesVersion_ = core_.SessionVersion();
    MenuLog->setChecked(devices.Logging());
    const QString file = QString::fromStdString(devices.File());
    MenuLog->setToolTip(devices.Logging()   ? QStringLiteral("Logging to ") + file
                        : devices.Stopped() ? QStringLiteral("Logging stopped: ") +
                                                  QString::fromStdString(devices.FileError())
                                            : QString());
    const QString counts = QString::fromStdString(devices.CountsText());
    CountsLabel->setText(devices.Logging() ? counts + QStringLiteral(" (logged)")
                         : devices.Stopped()
                             ? counts + QStringLiteral(" (LOG STOPPED: cannot write the log file)")
                             : counts);
    CountsLabel->setToolTip(MenuLog->toolTip());
    const auto& entries = core_.SessionDevices();
    // Rows are only added at the end or finished in place: a row already
    // shown is touched only when its text changes.
    if (DeviceList->count() > static_cast<int>(entries.size())) DeviceList->clear();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const DeviceLogEntry& entry = entries[static_cast<size_t>(i)];
        const QString line = QString::fromStdString(DeviceLog::Line(entry));
        QListWidgetItem* item = DeviceList->item(i);
        if (item && item->text() == line) continue;
        if (!item) item = new QListWidgetItem(DeviceList);
        item->setText(line);
        const bool good = IsGood(entry.record.result);
        item->setForeground(!entry.finished ? palette().color(QPalette::Text)
                            : good          ? QColor(0, 110, 0)
                                            : QColor(170, 0, 0));
        item->setToolTip(QString::fromStdString(
            entry.time + (entry.record.message.empty() ? std::string() : "\n" + entry.record.message)));
    }
    if (DeviceList->count() > 0) DeviceList->scrollToBottom();
}

void TPkGenForm::RenderPages(bool stateMoved) {
    const ::PageList& pages = core_.Pages;
    const QSignalBlocker block(PageList);
    bool rebuilt = false;
    if (pagesVersion_ != pages.Version()) {
        pagesVersion_ = pages.Version();
        const int rows = pages.Count();
        bool same = PageList->count() == rows;
        for (int i = 0; same && i < rows; ++i)
            same = PageList->item(i)->text() ==
                   QString::fromStdString(pages.Row(static_cast<int16_t>(i)).Caption);
        if (!same) {
            rebuilt = true;
            PageList->clear();
            for (int i = 0; i < rows; ++i)
                PageList->addItem(QString::fromStdString(pages.Row(static_cast<int16_t>(i)).Caption));
        }
    }
    // A list filled anew has lost its current row.
    if ((stateMoved || rebuilt) && PageList->currentRow() != pages.ItemIndex()) {
        PageList->setCurrentRow(pages.ItemIndex());
        if (pages.ItemIndex() < 0) PageList->clearSelection();
    }
}

void TPkGenForm::RenderGrid() {
    // 64 labels nobody sees while another tab shows: they are brought up to
    // date when the Source tab shows (eventFilter).
    if (!SourcePage->isVisible()) return;
    const PageGrid& grid = core_.Grid;
    if (gridVersion_ == grid.Version()) return;
    gridVersion_ = grid.Version();
    const QColor pageBackground = SourcePage->palette().color(QPalette::Window);
    const QColor buttonFace = SourcePage->palette().color(QPalette::Button);
    for (size_t i = 0; i < 32; ++i) {
        ShowCell(ByteLabels[i], grid.ByteLabels[i], grid.ByteBoxes[i], true, pageBackground);
        ShowCell(IndexLabels[i], grid.IndexLabels[i], grid.IndexBoxes[i], false, buttonFace);
    }
}

void TPkGenForm::RenderSetup() {
    const CopyRangeSettings& setup = core_.Setup;
    if (setupVersion_ == setup.Version()) return;
    setupVersion_ = setup.Version();
    SetRadio(PagesRadio, setup.PagesRadio);
    SetRadio(WPRadio, setup.WPRadio);
    SetSpin(StartSpin, setup.StartSpin());
    SetSpin(EndSpin, setup.EndSpin());
    SetSpin(WPStartSpin, setup.WPStartSpin());
    SetSpin(WPEndSpin, setup.WPEndSpin());
    for (QWidget* w : {static_cast<QWidget*>(StartSpin), static_cast<QWidget*>(EndSpin),
                       static_cast<QWidget*>(StartLabel), static_cast<QWidget*>(EndLabel)})
        w->setEnabled(setup.RangeEnabled());
    for (QWidget* w : {static_cast<QWidget*>(WPStartSpin), static_cast<QWidget*>(WPEndSpin),
                       static_cast<QWidget*>(WPStartLabel), static_cast<QWidget*>(WPEndLabel)})
        w->setEnabled(setup.WPRangeEnabled());
    const QString sn = QString::fromStdString(setup.RequiredSN);
    if (RequiredSNLabel->text() != sn) {
        const QSignalBlocker block(RequiredSNLabel);
        RequiredSNLabel->setText(sn);
    }
}
