// A bench device's pages in the Source tab's grid style: the same rows,
// packet captions and cell colours, from the same page list and grid rules,
// filled from the memory the stand-in reports instead of from a bus read.
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "read/Packets.h"
#include "read/PageGrid.h"
#include "read/PageInfo.h"
#include "ui/TBenchForm.h"
#include "ui/TPkGenForm.h"
#include "ui/Widgets.h"

namespace {

// The grid's band above the list, as on the Source tab.
constexpr int kGridBand = 78;
// The band, the list and the grid fit all use this one width; the window is 8 pixels wider to hold
// the two 4-pixel side margins.
constexpr int kWidth = 600;

QColor ToColor(const Rgb& rgb) {
    return QColor(rgb.r, rgb.g, rgb.b);
}

// Copies one grid cell into its label. `plain` fills the background of a cell that has no colour
// of its own.
void ShowCell(QLabel* label, const GridCell& cell, const LabelBox& box, bool bold, const QColor& plain) {
    label->setGeometry(box.Left, box.Top, box.Width, box.Height);
    QFont font(QStringLiteral("Arial"));
    font.setBold(bold);
    // Qt accepts only point sizes above 0, so a fitted size of 0 becomes 1, the same floor
    // MeasureAA uses.
    font.setPointSize(std::max(box.FontSize, 1));
    label->setFont(font);
    label->setText(DisplayText(cell.Text));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, cell.Colored ? ToColor(cell.Background) : plain);
    palette.setColor(QPalette::WindowText, ToColor(cell.Foreground));
    label->setPalette(palette);
    label->setVisible(cell.Visible);
}

}  // namespace

// Inside the view, plain PageList names the list widget, so the page data type needs its leading
// `::`.
struct TPagesView::Model {
    ::PageList pages;
    PageGrid grid;
};

TPagesView::TPagesView(const BenchEntry& entry, const std::vector<uint8_t>& memory, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(std::make_unique<Model>()) {
    // Closing deletes the view, so it must be created with new, and a plain pointer to it must not
    // be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 (ROM %2) - read only")
                       .arg(QString::fromStdString(entry.name), QString::fromStdString(entry.rom)));
    setFont(ArialPx(16));

    // Only whole 32-byte pages are shown: 100 bytes give 3 pages and the last 4 bytes are left
    // out. Fewer than 32 bytes give an empty list.
    const int pageCount = static_cast<int>(memory.size() / 32);
    for (int p = 0; p < pageCount; ++p) {
        auto info = std::make_unique<PageInfo>();
        info->PageNum = static_cast<int16_t>(p);
        info->NextPage = static_cast<int16_t>(p + 1);
        info->Redirect = -1;
        info->Length = 32;
        info->Kind = KindPage;
        std::copy_n(memory.begin() + p * 32, 32, info->Data.begin());
        info->Caption = "Page " + Format2d(p);
        const int16_t row = model_->pages.Add(std::move(info));
        PageFormatCheck(model_->pages, row);
    }
    // Runs once every page is in the list and before the captions are copied into the widget, as
    // those copies do not follow later changes.
    ReCalPackets(model_->pages, static_cast<int16_t>(pageCount));

    auto* band = new QWidget(this);
    band->setFixedSize(kWidth, kGridBand);
    for (int i = 0; i < 32; ++i) {
        for (auto* labels : {&ByteLabels, &IndexLabels}) {
            auto* label = new QLabel(band);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            // Without this the label would not paint the background colour that ShowCell puts in
            // its palette.
            label->setAutoFillBackground(true);
            labels->push_back(label);
        }
    }
    PageList = new QListWidget(this);
    // The list does not take ownership of its delegate, so the delegate is also made its child.
    PageList->setItemDelegate(new FixedRowDelegate(18, PageList));
    PageList->setFixedWidth(kWidth);
    for (int16_t i = 0; i < model_->pages.Count(); ++i)
        PageList->addItem(QString::fromStdString(model_->pages.Row(i).Caption));
    connect(PageList, &QListWidget::currentRowChanged, this, &TPagesView::ShowRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(band);
    layout->addWidget(PageList, 1);
    resize(kWidth + 8, 420);
    // Selecting the first row calls ShowRow through the connection above, which needs all 64
    // labels to exist.
    if (model_->pages.Count() > 0) PageList->setCurrentRow(0);
}

// Defaulted here, where Model is a complete type and can be deleted.
TPagesView::~TPagesView() = default;

void TPagesView::ShowRow(int row) {
    model_->grid.DisplayPageItem(model_->pages, static_cast<int16_t>(row));
    Fit();
}

void TPagesView::Fit() {
    // The grid's rules place the cells only once the window can be seen.
    model_->grid.ResizePage(true, kWidth, &TPkGenForm::MeasureAA);
    const QColor background = palette().color(QPalette::Window);
    const QColor buttonFace = palette().color(QPalette::Button);
    for (size_t i = 0; i < 32; ++i) {
        ShowCell(ByteLabels[i], model_->grid.ByteLabels[i], model_->grid.ByteBoxes[i], true, background);
        ShowCell(IndexLabels[i], model_->grid.IndexLabels[i], model_->grid.IndexBoxes[i], false, buttonFace);
    }
}

void TPagesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Fit();
}

void TPagesView::keyPressEvent(QKeyEvent* event) {
    // Escape with a modifier held goes on to the base class, like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
