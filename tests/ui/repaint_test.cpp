// What the main window paints on each tick (the QApplication comes from the
// environment that mainwindow_test.cpp registers for the whole program). The window steps every 20 ms all
// day long; a tick that changes nothing must paint nothing, and a tick of a
// copy must paint only what the copy changed.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <map>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "ui/Widgets.h"

namespace {

// Counts the paint events, and the requests for a new layout, each widget
// receives while it is installed.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        if (event->type() == QEvent::Paint) ++painted_[watched];
        if (event->type() == QEvent::LayoutRequest) ++laidOut_[watched];
        return false;
    }

    int LayoutRequests() const {
        int total = 0;
        for (const auto& entry : laidOut_) total += entry.second;
        return total;
    }
    int LayoutRequestsOf(const QObject* widget) const {
        const auto it = laidOut_.find(widget);
        return it == laidOut_.end() ? 0 : it->second;
    }

    int Of(const QObject* widget) const {
        const auto it = painted_.find(widget);
        return it == painted_.end() ? 0 : it->second;
    }
    int Total() const {
        int total = 0;
        for (const auto& entry : painted_) total += entry.second;
        return total;
    }
    std::string Names() const {
        std::string names;
        for (const auto& [widget, count] : painted_)
            names += std::string(widget->metaObject()->className()) + " '" +
                     widget->objectName().toStdString() + "' x" + std::to_string(count) + "\n";
        return names;
    }

private:
    std::map<const QObject*, int> painted_, laidOut_;
};

// One tick as the timer gives it, and the paints it causes.
// One step by hand. The window's own timer is stopped before the events
// run: on a loaded machine its 20 ms may pass meanwhile, and a second step
// inside processEvents would break the count of one page a tick.
void Tick(TPkGenForm& form) {
    form.IdleTimerTimer();
    form.IdleTimer->stop();
    QApplication::processEvents();
}

}  // namespace

// A bar moved step by step is repainted only where each step moved it; what
// the screen shows is then what a bar painted whole at the last value shows,
// the end of the bar, its highlight and the text included.
TEST(StepBarTest, MovedStepByStepShowsWhatABarPaintedWholeShows) {
    QWidget window;
    window.resize(420, 40);
    auto* bar = new StepBar(&window);
    bar->setGeometry(8, 8, 384, 20);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    window.show();
    QApplication::processEvents();
    for (const int last : {23, 40, 63}) {
        SCOPED_TRACE(last);
        for (int value = 0; value <= last; ++value)
            bar->Show(value, 64, QStringLiteral("%1 of 64 pages written").arg(value));
        QApplication::processEvents();
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        ASSERT_FALSE(shown.isNull());
        const QImage stepped = shown.copy(bar->geometry()).convertToFormat(QImage::Format_RGB32);
        const QImage whole = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(bar->value(), last);
        EXPECT_EQ(bar->text(), QStringLiteral("%1 of 64 pages written").arg(last));
        EXPECT_TRUE(stepped == whole) << "the screen differs from the bar painted whole";
    }
}

TEST_F(WindowTest, WaitingForADevicePaintsNothing) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    form.show();
    ASSERT_TRUE(TickUntil(form, [&] { return core.Mode != CycleMode::VerifyPort; }));
    for (const int page : {SourcePage, DestinationPage}) {
        form.NoteBook->setCurrentIndex(page);
        for (int i = 0; i < 5; ++i) Tick(form);

        const PaintCounter counter;
        for (int i = 0; i < 50; ++i) Tick(form);
        EXPECT_EQ(counter.Total(), 0) << "page " << page << " painted:\n" << counter.Names();
    }
}

TEST_F(WindowTest, ReadingPaintsWhatTheReadChangesAndNotTheTabsOrMenus) {
    // 16 pages, so the read takes many ticks.
    std::string pages;
    for (int p = 0; p < 16; ++p) pages += SimBench::PageLine(p, std::vector<uint8_t>(32, uint8_t(p)));
    bench.AddDevice("5A00000000001204", pages);  // PK04: memory type 1, 16 pages
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    form.show();
    ASSERT_TRUE(TickUntil(form, [&] { return core.Mode != CycleMode::VerifyPort; }));
    form.NoteBook->setCurrentIndex(SourcePage);
    for (int i = 0; i < 5; ++i) Tick(form);
    form.ReadButton->click();
    // Until the first page is in, the grid appears and with it the page
    // behind it: a change worth painting.
    ASSERT_TRUE(TickUntil(form, [&] { return form.PageList->count() > 0; }));
    Tick(form);

    // Then, page after page, only the list and what tells of the progress.
    const PaintCounter counter;
    int ticks = 0;
    while (form.PageList->count() < 15 && ticks < 5000) Tick(form), ++ticks;
    ASSERT_LT(ticks, 5000);
    ASSERT_GT(ticks, 14);
    EXPECT_NE(core.ReadButtonCaption, ReadCaption) << "the read is still running";
    EXPECT_GT(counter.Of(form.PageList->viewport()), 0) << "the list shows the pages as they come";
    const QWidget* const still[] = {&form, form.NoteBook->tabBar(), form.NoteBook, form.menuBar(),
                                    form.ReadButton};
    for (const QWidget* widget : still)
        EXPECT_EQ(counter.Of(widget), 0) << widget->metaObject()->className() << "\n" << counter.Names();
    // The list and the progress bar under it, once a page each.
    EXPECT_LE(counter.Total(), ticks * 3) << counter.Names();
}

// A copy written on the Destination tab, by the operator or unattended (the
// window minimised, as on a production bench). The status line tells each
// page and nothing else may change. A label in a laid-out page asks for a new
// layout whenever its text changes; that request must not reach the page's
// layout, nor the tab control, which would lay itself out again and repaint
// itself whole, tabs included. The label is transparent, so what lies under
// it repaints with it.
class WritingPaintTest : public WindowTest {
protected:
    void CountPaintsWhileWriting(bool unattended) {
        std::string image;
        for (int p = 0; p < 16; ++p) image += SimBench::PageLine(p, std::vector<uint8_t>(32, uint8_t(p + 1)));
        const std::string imageFile = (bench.Folder() / "image.pkf").string();
        SimBench::WriteFile(imageFile, image);
        bench.AddDevice("4100000000BEEF04", "");  // a blank PK04: 16 pages
        std::vector<std::string> args = {imageFile};
        if (unattended) args.push_back("AUTO");
        auto windows = Start(args);
        TPkGenForm& form = windows->MainForm();
        // The program's own showing, minimised when unattended; attended, the
        // main window alone, without the Bench window of a first start.
        if (unattended)
            windows->Show();
        else
            form.show();
        ASSERT_EQ(form.isMinimized(), unattended);
        if (!unattended) {
            ASSERT_TRUE(TickUntil(form, [&] { return windows->Core().Mode != CycleMode::VerifyPort; }));
            form.NoteBook->setCurrentIndex(DestinationPage);
            form.WriteButton->click();
        }
        ASSERT_TRUE(
            TickUntil(form, [&] { return form.StatusLabel->text() == QStringLiteral("Writing page 1"); }));
        Tick(form);
        // What the start and the click set going settles before the count.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();

        const PaintCounter counter;
        int ticks = 0;
        while (form.StatusLabel->text() != QStringLiteral("Writing page 14") && ticks < 5000)
            Tick(form), ++ticks;
        ASSERT_EQ(ticks, 12) << "one page a tick";
        EXPECT_GE(counter.Of(form.StatusLabel), ticks) << "each page shows";
        const QWidget* const still[] = {form.NoteBook->tabBar(), form.menuBar(),    form.WriteButton,
                                        form.TypeDestLabel,      form.ROMDestLabel, form.StatusBar};
        for (const QWidget* widget : still)
            EXPECT_EQ(counter.Of(widget), 0) << widget->metaObject()->className() << "\n" << counter.Names();
        // The label and what lies under it: the window, its client, the tab
        // control, its stack, the page, the page's controls' own widget and
        // the label's row; and the progress bar, which is opaque.
        EXPECT_LE(counter.Total(), ticks * 9) << counter.Names();
        EXPECT_LE(counter.Of(form.WriteProgress), ticks) << counter.Names();
        EXPECT_EQ(counter.LayoutRequests(), counter.LayoutRequestsOf(form.StatusLabel->parentWidget()))
            << "a new status text lays out nothing but the status line's own row";
    }
};

TEST_F(WritingPaintTest, AnAttendedCopyPaintsOnlyItsStatusLine) {
    CountPaintsWhileWriting(false);
}

TEST_F(WritingPaintTest, AnUnattendedCopyPaintsOnlyItsStatusLine) {
    CountPaintsWhileWriting(true);
}
