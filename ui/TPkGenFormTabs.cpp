// The three tab pages of the main window and the Setup tab's wiring.
#include <QButtonGroup>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/PkGenCore.h"
#include "read/PageGrid.h"
#include "ui/TPkGenForm.h"
#include "ui/Widgets.h"

namespace {

// Where the list starts: the grid's three text lines sit in the band
// above, centred 50 pixels below the top of the page.
constexpr int kGridBand = 78;
// The colour legend's line under the grid, above the list.
constexpr int kLegendHeight = 18;

// A progress bar whose text is the core's, in the window's font.
StepBar* ProgressBar(QWidget* parent) {
    auto* bar = new StepBar(parent);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFont(ArialPx(12, true));
    // Opaque: a step that moves the bar repaints the bar alone, not the
    // tab and the window under it.
    bar->setAutoFillBackground(true);
    // Hidden without moving what is beside it.
    QSizePolicy keep = bar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(keep);
    bar->hide();
    return bar;
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A radio group with its range spins below it: "Pages to Copy" and
// "Pages to Write Protect (EPROM only)" look alike.
QGroupBox* RangeGroup(const QString& title, const QString& all, const QString& range, QButtonGroup*& radio,
                      QLabel*& startLabel, QSpinBox*& startSpin, QLabel*& endLabel, QSpinBox*& endSpin) {
    auto* group = new QGroupBox(title);
    radio = new QButtonGroup(group);
    auto* allButton = new QRadioButton(all, group);
    auto* rangeButton = new QRadioButton(range, group);
    radio->addButton(allButton, 0);
    radio->addButton(rangeButton, 1);
    startLabel = new QLabel(QStringLiteral("Start Page"), group);
    startSpin = new PageSpin(group);
    endLabel = new QLabel(QStringLiteral("End Page"), group);
    endSpin = new PageSpin(group);

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setVerticalSpacing(8);
    grid->addWidget(allButton, 0, 0, 1, 3);
    grid->addWidget(rangeButton, 1, 0, 1, 3);
    grid->addWidget(startLabel, 2, 0);
    grid->addWidget(startSpin, 2, 1);
    grid->addWidget(endLabel, 3, 0);
    grid->addWidget(endSpin, 3, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(1, 64);
    return group;
}

}  // namespace

void TPkGenForm::BuildSetupPage() {
    auto* sourceGroup = new QGroupBox(QStringLiteral("Source Pucklet"), SetupPage);
    auto* sourceLayout = new QVBoxLayout(sourceGroup);
    sourceLayout->addWidget(RangeGroup(QStringLiteral("Pages to Copy"), QStringLiteral("Copy All"),
                                       QStringLiteral("Copy Range Only"), PagesRadio, StartLabel, StartSpin,
                                       EndLabel, EndSpin));
    sourceLayout->addStretch(1);

    auto* destGroup = new QGroupBox(QStringLiteral("Destination Puklet"), SetupPage);
    auto* destLayout = new QVBoxLayout(destGroup);
    destLayout->addWidget(RangeGroup(QStringLiteral("Pages to Write Protect (EPROM only)"),
                                     QStringLiteral("WP All Copy Pages"), QStringLiteral("WP Range Only"),
                                     WPRadio, WPStartLabel, WPStartSpin, WPEndLabel, WPEndSpin));
    destLayout->addSpacing(10);
    Label1 = new QLabel(QStringLiteral("Destination Serial Number (optional):"), destGroup);
    destLayout->addWidget(Label1);
    RequiredSNLabel = new QLineEdit(destGroup);
    RequiredSNLabel->setFont(FixedPx(12));
    // A ROM number is sixteen hexadecimal digits: nothing else can be typed,
    // so a number that can never match is not waited for. Blanks around it,
    // as a number pasted from a list brings along, are let in and trimmed
    // once editing ends; the search ignores them anyway.
    RequiredSNLabel->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[ \\t]*[0-9A-Fa-f]{0,16}[ \\t]*")), RequiredSNLabel));
    RequiredSNLabel->setPlaceholderText(QStringLiteral("16 hexadecimal digits"));
    destLayout->addWidget(RequiredSNLabel);
    destLayout->addSpacing(10);
    ExpectedImageLabel = new QLabel(QStringLiteral("Expected image (optional fingerprint):"), destGroup);
    destLayout->addWidget(ExpectedImageLabel);
    ExpectedImageEdit = new QLineEdit(destGroup);
    ExpectedImageEdit->setFont(FixedPx(12));
    ExpectedImageEdit->setMaxLength(64);
    ExpectedImageLabel->setBuddy(ExpectedImageEdit);
    destLayout->addWidget(ExpectedImageEdit);
    destLayout->addStretch(1);

    auto* page = new QHBoxLayout(SetupPage);
    page->setContentsMargins(8, 8, 8, 8);
    page->addWidget(sourceGroup, 4);
    page->addWidget(destGroup, 5);
}

void TPkGenForm::ConnectSetupPage() {
    for (int item = 0; item < 2; ++item) {
        connect(PagesRadio->button(item), &QAbstractButton::clicked, this,
                [this, item] { Forward([item](PkGenCore& c) { c.Setup.PagesRadioClick(item); }); });
        connect(WPRadio->button(item), &QAbstractButton::clicked, this,
                [this, item] { Forward([item](PkGenCore& c) { c.Setup.WPRadioClick(item); }); });
    }
    const auto valueChanged = QOverload<int>::of(&QSpinBox::valueChanged);
    connect(StartSpin, valueChanged, this,
            [this](int v) { Forward([v](PkGenCore& c) { c.Setup.SetStartSpin(v); }); });
    connect(EndSpin, valueChanged, this,
            [this](int v) { Forward([v](PkGenCore& c) { c.Setup.SetEndSpin(v); }); });
    connect(WPStartSpin, valueChanged, this,
            [this](int v) { Forward([v](PkGenCore& c) { c.Setup.SetWPStartSpin(v); }); });
    connect(WPEndSpin, valueChanged, this,
            [this](int v) { Forward([v](PkGenCore& c) { c.Setup.SetWPEndSpin(v); }); });
    connect(RequiredSNLabel, &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::string sn = text.toStdString();
        Forward([&sn](PkGenCore& c) { c.Setup.SetRequiredSN(sn); });
    });
    connect(RequiredSNLabel, &QLineEdit::editingFinished, this, [this] {
        const QString trimmed = RequiredSNLabel->text().trimmed();
        if (trimmed != RequiredSNLabel->text()) RequiredSNLabel->setText(trimmed);
    });
    connect(ExpectedImageEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::string expected = text.toStdString();
        Forward([&expected](PkGenCore& c) { c.ExpectedImage = expected; });
    });
}

void TPkGenForm::BuildSourcePage() {
    // Placeholders until the window is first shown and the grid is fitted to
    // it. Text sits at the top: a column number's trailing line break must
    // not push the number out of its one-line label.
    const auto gridLabel = [this] {
        auto* label = new QLabel(SourcePage);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setAutoFillBackground(true);
        label->setGeometry(1, 1, 0, 0);
        return label;
    };
    for (size_t i = 0; i < 32; ++i) {
        ByteLabels[i] = gridLabel();
        IndexLabels[i] = gridLabel();
    }

    PageList = new QListWidget(SourcePage);
    PageList->setItemDelegate(new FixedRowDelegate(18, PageList));
    // Wide enough for the packet captions; the buttons and labels take the
    // narrow column beside it.
    PageList->setGeometry(8, kGridBand + kLegendHeight, 384, 232);
    // Most images have more rows than it shows: a scroll bar that came up in
    // the middle of a read would have the whole tab painted afresh.
    PageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Opaque, so a read that moves it repaints the bar alone.
    PageList->verticalScrollBar()->setAutoFillBackground(true);
    if (QWidget* container = PageList->verticalScrollBar()->parentWidget())
        container->setAutoFillBackground(true);

    // Each class's colours with what they mean, as a cell shows them.
    auto* legend = new QWidget(SourcePage);
    legend->setGeometry(8, kGridBand - 2, 384, kLegendHeight);
    auto* legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 2);
    legendRow->setSpacing(3);
    for (int16_t byteClass = 0; byteClass <= 4; ++byteClass) {
        const ClassLegend look = ClassLegendOf(byteClass);
        auto* key = new QLabel(QString::fromLatin1(look.meaning), legend);
        key->setFont(ArialPx(11));
        key->setAlignment(Qt::AlignCenter);
        key->setAutoFillBackground(true);
        QPalette colours = key->palette();
        colours.setColor(QPalette::Window, QColor(look.background.r, look.background.g, look.background.b));
        colours.setColor(QPalette::WindowText,
                         QColor(look.foreground.r, look.foreground.g, look.foreground.b));
        key->setPalette(colours);
        legendRow->addWidget(key, 1);
    }
    LegendLabel = new QLabel(QStringLiteral("Colours:"), legend);
    LegendLabel->setFont(ArialPx(11));
    legendRow->insertWidget(0, LegendLabel);

    // Under the list: how far a read has come.
    ReadProgress = ProgressBar(SourcePage);
    ReadProgress->setGeometry(8, kGridBand + kLegendHeight + 236, 384, 18);
    connect(PageList, &QListWidget::currentRowChanged, this, [this](int row) {
        Forward([row](PkGenCore& c) { c.PageListClick(static_cast<int16_t>(row)); });
    });

    const int left = 400;
    const int width = 200;
    ReadButton = new QPushButton(SourcePage);
    ReadButton->setGeometry(left, kGridBand + 8, width, 32);
    ReadFileButton = new QPushButton(QStringLiteral("&Read Source File"), SourcePage);
    ReadFileButton->setGeometry(left, kGridBand + 48, width, 32);
    SaveButton = new QPushButton(QStringLiteral("&Save Pucklet to File"), SourcePage);
    SaveButton->setGeometry(left, kGridBand + 88, width, 32);
    // Type names and ROM numbers fit the column in most fonts; where one
    // does not, it breaks at its blank rather than being cut off.
    // The image in hand by name, over two lines where it needs them; a
    // file name longer still is cut at its end and whole in the tip.
    ImageLabel = BoldLabel(QString(), SourcePage);
    ImageLabel->setGeometry(left, kGridBand + 128, width, 36);
    ImageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TypeLabel = BoldLabel(QString(), SourcePage);
    TypeLabel->setGeometry(left, kGridBand + 166, width, 36);
    TypeLabel->setWordWrap(true);
    TypeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ROMLabel = BoldLabel(QString(), SourcePage);
    ROMLabel->setGeometry(left, kGridBand + 204, width, 36);
    ROMLabel->setWordWrap(true);
    ROMLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    SourceStatusLabel = BoldLabel(QString(), SourcePage);
    SourceStatusLabel->setGeometry(left, kGridBand + 242, width, 42);
    SourceStatusLabel->setWordWrap(true);
    SourceStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Above the grid, in the strip the tabs leave: the fingerprint and
    // whether it is the expected one.
    FingerprintLabel = BoldLabel(QString(), SourcePage);
    FingerprintLabel->setGeometry(8, 3, 592, 20);

    connect(ReadButton, &QPushButton::clicked, this,
            [this] { Forward([](PkGenCore& c) { c.ReadButtonClick(); }); });
    connect(ReadFileButton, &QPushButton::clicked, this,
            [this] { Forward([](PkGenCore& c) { c.ReadFileButtonClick(); }); });
    connect(SaveButton, &QPushButton::clicked, this,
            [this] { Forward([](PkGenCore& c) { c.SaveButtonClick(); }); });
}

void TPkGenForm::BuildDestinationPage() {
    // The page's controls are laid out in a widget of their own that fills
    // the page (eventFilter). A label whose text changes asks for a new
    // layout: laid out by the page itself, that request would reach the tab
    // control, which lays itself out again and repaints itself whole, tabs
    // and all. The status line, which changes at every step of a copy, asks
    // nothing of the layout at all.
    destinationBody_ = new QWidget(DestinationPage);
    DestinationPage->installEventFilter(this);
    WriteButton = new QPushButton(destinationBody_);
    QFont bold = WriteButton->font();
    bold.setBold(true);
    WriteButton->setFont(bold);
    WriteButton->setMinimumSize(300, 36);
    TypeDestLabel = BoldLabel(QString(), destinationBody_);
    ROMDestLabel = BoldLabel(QString(), destinationBody_);
    StatusLabel = BoldLabel(QString(), destinationBody_);

    WriteProgress = ProgressBar(destinationBody_);
    WriteProgress->setFixedHeight(20);
    CountsLabel = BoldLabel(QString(), destinationBody_);
    CountsLabel->setFont(ArialPx(13, true));
    JobLabel = BoldLabel(QString(), destinationBody_);
    JobLabel->setFont(ArialPx(13, true));
    JobLabel->hide();
    DeviceList = new QListWidget(destinationBody_);
    DeviceList->setFont(ArialPx(13));
    DeviceList->setItemDelegate(new FixedRowDelegate(17, DeviceList));
    DeviceList->setSelectionMode(QAbstractItemView::NoSelection);
    DeviceList->setFocusPolicy(Qt::NoFocus);

    auto* page = new QVBoxLayout(destinationBody_);
    page->setContentsMargins(12, 10, 12, 8);
    page->setSpacing(5);
    page->addWidget(WriteButton, 0, Qt::AlignHCenter);
    page->addSpacing(4);
    page->addWidget(TypeDestLabel);
    page->addWidget(ROMDestLabel);
    page->addWidget(new LabelRow(StatusLabel, destinationBody_));
    page->addWidget(WriteProgress);
    page->addSpacing(2);
    page->addWidget(new LabelRow(CountsLabel, destinationBody_));
    page->addWidget(JobLabel);
    page->addWidget(DeviceList, 1);

    connect(WriteButton, &QPushButton::clicked, this,
            [this] { Forward([](PkGenCore& c) { c.WriteButtonClick(); }); });
}
