// What the main window paints on each tick (the QApplication comes from the
// environment that mainwindow_test.cpp registers for the whole program). The window steps every 20 ms all
// day long; a tick that changes nothing must paint nothing, and a tick of a
// copy must paint only what the copy changed.
#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <map>
#include <string>

#include "UiHarness.h"

namespace {

// Counts the paint events each widget receives while it is installed.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) ++painted_[watched];
        return false;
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
    std::map<const QObject*, int> painted_;
};

// One tick as the timer gives it, and the paints it causes.
void Tick(TPkGenForm& form) {
    form.IdleTimerTimer();
    QApplication::processEvents();
}

}  // namespace

TEST_F(WindowTest, WaitingForADevicePaintsNothing) {
    auto windows = Start();
    TPkGenForm& form = windows->MainForm();
    PkGenCore& core = windows->Core();
    form.show();
    ASSERT_TRUE(TickUntil(form, [&] { return core.Mode != 5; }));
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
    ASSERT_TRUE(TickUntil(form, [&] { return core.Mode != 5; }));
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
    EXPECT_LE(counter.Total(), ticks * 2) << counter.Names();
}
