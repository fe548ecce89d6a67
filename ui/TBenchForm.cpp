#include "ui/TBenchForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Catalog.h"
#include "base/Operator.h"

namespace {

constexpr const char* kTitle = "Bench";
// How often the shown window looks at the bench: soon enough that a moved
// file seems to show at once, seldom enough that a bench of a thousand
// files, stamped one by one where no folder watch reports, costs little.
constexpr int kFollowMs = 500;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString MemoryText(int memType, int pages) {
    static const char* const kinds[] = {"no memory",         "read/write",           "EPROM",
                                        "EEPROM + register", "read/write, counters", "secure",
                                        "read-only"};
    const QString kind = QString::fromLatin1(memType >= 0 && memType <= 6 ? kinds[memType] : "unknown");
    if (pages <= 0) return kind;
    return QStringLiteral("%1, %2 %3")
        .arg(kind)
        .arg(pages)
        .arg(QString::fromLatin1(pages == 1 ? "page" : "pages"));
}

QString TypeName(const TypeCatalog& catalog, int family) {
    if (family < 0) return QString();
    const std::string& name = catalog.Lookup(family).Name;
    QString shown = Q(name).trimmed();
    return shown.isEmpty()
               ? QStringLiteral("unknown (family %1)").arg(family, 2, 16, QLatin1Char('0')).toUpper()
               : shown;
}

enum Column { ColWhere, ColBus, ColFile, ColRom, ColDevice, ColMemory, ColFaults, ColumnCount };

constexpr const char* kSharedBus = "bus";

// "T:P" of a bus folder "bus-T-P"; "" for any other name.
QString PortOfBus(const std::string& bus) {
    const QStringList parts = Q(bus).split(QLatin1Char('-'));
    if (parts.size() != 3 || parts[0] != QLatin1String(kSharedBus)) return QString();
    return parts[1] + QLatin1Char(':') + parts[2];
}

// "1:0, 1:1, 2:1": the ports that see `bus`.
QString PortsOn(const std::vector<BenchPort>& ports, const std::string& bus) {
    QStringList names;
    for (const BenchPort& p : ports)
        if (p.bus == bus) names << QStringLiteral("%1:%2").arg(p.type).arg(p.num);
    return names.join(QStringLiteral(", "));
}

// Who meets a device on the shared bus, for its cell's tip and the Plug
// question.
QString SharedBusPorts(const std::vector<BenchPort>& ports) {
    const QString on = PortsOn(ports, kSharedBus);
    return on.isEmpty() ? QStringLiteral("no port sees it")
                        : QStringLiteral("%1 %2").arg(
                              QString::fromLatin1(on.contains(QLatin1Char(',')) ? "ports" : "port"), on);
}

}  // namespace

// ---- New blank device ----------------------------------------------------

TNewDeviceDialog::TNewDeviceDialog(const BenchClient& bench, const TypeCatalog& catalog, QWidget* parent)
    : QWidget(parent), bench_(bench) {
    TypeCombo = new QComboBox(this);
    for (const BenchType& type : bench.Types()) {
        // A family the program cannot copy to or from is of no use here.
        if (type.memType == 0) continue;
        TypeCombo->addItem(QStringLiteral("%1 - %2").arg(TypeName(catalog, type.family),
                                                         MemoryText(type.memType, type.pages)),
                           type.family);
    }
    // A blank device is wanted as a destination: the first type the program
    // can write is proposed, not a type that can only ever be a source.
    for (int i = 0; i < TypeCombo->count(); ++i) {
        const int family = TypeCombo->itemData(i).toInt();
        const auto& types = bench.Types();
        const auto type = std::find_if(types.begin(), types.end(),
                                       [family](const BenchType& t) { return t.family == family; });
        if (type != types.end() && type->memType >= 1 && type->memType <= 4) {
            TypeCombo->setCurrentIndex(i);
            break;
        }
    }
    RomEdit = new QLineEdit(this);
    RomEdit->setMaxLength(16);
    RomEdit->setInputMask(QStringLiteral(">HHHHHHHHHHHHHHHH;_"));
    OnBusCheck = new QCheckBox(QStringLiteral("Plug it into the bus at once"), this);

    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("&Type:"), TypeCombo);
    form->addRow(QStringLiteral("&ROM number:"), RomEdit);
    form->addRow(QString(), OnBusCheck);
    connect(TypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { Propose(); });
    Propose();
}

void TNewDeviceDialog::Propose() {
    const QVariant family = TypeCombo->currentData();
    RomEdit->setText(family.isValid() ? Q(bench_.ProposeRom(family.toInt())) : QString());
}

NewDeviceChoice TNewDeviceDialog::Choice() const {
    return {RomEdit->text().trimmed().toUpper().toStdString(), OnBusCheck->isChecked()};
}

std::optional<NewDeviceChoice> TNewDeviceDialog::Ask() {
    QDialog dialog(parentWidget());
    dialog.setWindowTitle(QStringLiteral("New blank device"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* hint =
        new QLabel(QStringLiteral("A blank device of the chosen type. The ROM number proposed is one no "
                                  "device of the bench has; its last two digits are the family code, "
                                  "its first two the check byte."),
                   &dialog);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    setParent(&dialog);
    layout->addWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const bool ok = dialog.exec() == QDialog::Accepted;
    setParent(nullptr);
    if (!ok) return std::nullopt;
    return Choice();
}

// ---- the Bench window ----------------------------------------------------

TBenchForm::TBenchForm(const BenchTable& table, const TypeCatalog& catalog, Operator& op, QWidget* parent)
    : QWidget(parent, Qt::Window), bench_(table), catalog_(catalog), op_(op) {
    setWindowTitle(QStringLiteral("Bench - simulated Strandnet bus"));

    FolderLabel = new QLabel(this);
    FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FolderLabel->setTextFormat(Qt::PlainText);
    OpenFolderButton = new QPushButton(QStringLiteral("&Open Folder"), this);

    DeviceTable = new QTableWidget(0, ColumnCount, this);
    DeviceTable->setHorizontalHeaderLabels(
        {QStringLiteral("Where"), QStringLiteral("Bus"), QStringLiteral("File"), QStringLiteral("ROM"),
         QStringLiteral("Device"), QStringLiteral("Memory"), QStringLiteral("Faults")});
    DeviceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    DeviceTable->setSelectionMode(QAbstractItemView::SingleSelection);
    DeviceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DeviceTable->verticalHeader()->hide();
    // Every column on screen whatever the window's width: the memory column
    // gives way, the others keep their contents' width.
    DeviceTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DeviceTable->horizontalHeader()->setSectionResizeMode(ColMemory, QHeaderView::Stretch);
    DeviceTable->horizontalHeader()->setMinimumSectionSize(48);
    // Fitting a column measures the text of each of its cells, and Qt fits
    // them again at each show and resize: a bench of a thousand files took
    // a third of a second to open. The columns fit the rows in sight and the
    // first hundred (those on the bus come first), which is every row of a
    // bench of a common size.
    DeviceTable->horizontalHeader()->setResizeContentsPrecision(100);
    DeviceTable->setWordWrap(false);

    PlugButton = new QPushButton(QStringLiteral("P&lug"), this);
    PullButton = new QPushButton(QStringLiteral("P&ull"), this);
    PagesButton = new QPushButton(QStringLiteral("Show &pages"), this);
    DeleteButton = new QPushButton(QStringLiteral("&Delete..."), this);
    NewButton = new QPushButton(QStringLiteral("&New blank device..."), this);

    // The window must fit beside the main window on a 1024-pixel screen
    // (some 400 pixels): a long folder is cut (whole in its tip), the
    // buttons take two rows, and the table scrolls rather than pushing the
    // window past the screen's edge.
    FolderLabel->setSizePolicy(QSizePolicy::Ignored, FolderLabel->sizePolicy().verticalPolicy());
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Bench folder:"), this));
    folderRow->addWidget(FolderLabel, 1);
    folderRow->addWidget(OpenFolderButton);
    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* b : {PlugButton, PullButton, PagesButton}) buttonRow->addWidget(b);
    buttonRow->addStretch(1);
    // The device files themselves, below what is done with a device.
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(DeleteButton);
    newRow->addStretch(1);
    newRow->addWidget(NewButton);
    ErrorsText = new QPlainTextEdit(this);
    ErrorsText->setReadOnly(true);
    ErrorsText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ErrorsText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ErrorsText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ErrorsText->setStyleSheet(QStringLiteral("color: rgb(176, 0, 0)"));
    ErrorsText->setMaximumHeight(ErrorsText->fontMetrics().lineSpacing() * 5 + 12);
    ErrorsText->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(DeviceTable, 1);
    layout->addWidget(ErrorsText);
    layout->addLayout(buttonRow);
    layout->addLayout(newRow);

    connect(OpenFolderButton, &QPushButton::clicked, this, &TBenchForm::OpenFolder);
    connect(PlugButton, &QPushButton::clicked, this, &TBenchForm::PlugSelected);
    connect(PullButton, &QPushButton::clicked, this, &TBenchForm::PullSelected);
    connect(PagesButton, &QPushButton::clicked, this, &TBenchForm::ShowPagesOfSelected);
    connect(DeleteButton, &QPushButton::clicked, this, &TBenchForm::DeleteSelected);
    connect(NewButton, &QPushButton::clicked, this, &TBenchForm::NewDevice);
    connect(DeviceTable, &QTableWidget::itemSelectionChanged, this, &TBenchForm::SelectionChanged);

    AskDelete = [this](const QString& question) {
        // Deleting cannot be undone: Return and Escape keep the file.
        return QMessageBox::question(this, QString::fromLatin1(kTitle), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    AskNewDevice = [](TNewDeviceDialog& dialog) { return dialog.Ask(); };

    // The stand-in's change count is the watch, not a folder watcher of
    // the toolkit's: that one waits in a thread of its own on Windows, and
    // the count is what the list is built from anyway. Asking for it costs
    // a look at the files' stamps at most; no file is read unless it changed.
    FollowTimer = new QTimer(this);
    FollowTimer->setInterval(kFollowMs);
    connect(FollowTimer, &QTimer::timeout, this, &TBenchForm::Follow);

    // Wide enough for every column of the demo bench at a common font.
    resize(720, 420);
    Refresh();
}

TBenchForm::~TBenchForm() = default;

void TBenchForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What changed while nobody looked shows with the window.
    Follow();
    FollowTimer->start();
}

void TBenchForm::hideEvent(QHideEvent* event) {
    // Hidden or minimised, nobody sees the list.
    FollowTimer->stop();
    QWidget::hideEvent(event);
}

void TBenchForm::Follow() {
    if (bench_.Changes() != listedChanges_) Refresh();
}

void TBenchForm::Refresh() {
    listedChanges_ = bench_.Changes();
    const std::string folder = bench_.Folder();
    if (folder != folder_ || FolderLabel->text().isEmpty()) {
        folder_ = folder;
        FolderLabel->setText(QDir::toNativeSeparators(Q(folder_)));
        FolderLabel->setToolTip(FolderLabel->text());
    }
    std::vector<BenchEntry> entries = bench_.List();
    std::vector<BenchPort> listedPorts = bench_.Ports();
    const std::string errors = bench_.Errors();
    if (errors != errors_ || ErrorsText->isHidden() != errors.empty()) {
        errors_ = errors;
        const QString shown = errors.empty() ? QString() : QStringLiteral("BENCH ERROR:\n") + Q(errors);
        if (ErrorsText->toPlainText() != shown) ErrorsText->setPlainText(shown);
        ErrorsText->setVisible(!errors.empty());
    }
    // A thousand rows are not built again, nor their columns measured, when
    // none of them changed.
    if (entries == entries_ && listedPorts == ports_ &&
        DeviceTable->rowCount() == static_cast<int>(entries.size())) {
        SelectionChanged();
        Q_EMIT Listed();
        return;
    }
    const BenchEntry* before = Selected();
    const std::string keep = before ? before->path : std::string();
    entries_ = std::move(entries);
    ports_ = std::move(listedPorts);
    const std::vector<BenchPort>& ports = ports_;

    DeviceTable->setUpdatesEnabled(false);
    DeviceTable->clearContents();
    DeviceTable->setRowCount(static_cast<int>(entries_.size()));
    int select = -1;
    for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
        const BenchEntry& e = entries_[static_cast<size_t>(row)];
        const bool device = e.error.empty();
        QString faults = Q(e.faults).replace(QLatin1Char('\n'), QStringLiteral("; "));
        if (!device) faults = Q(e.error);
        const QString cells[ColumnCount] = {
            e.onBus ? QStringLiteral("on the bus") : QStringLiteral("off the bus"),
            BusText(e),
            Q(e.name),
            Q(e.rom),
            device ? TypeName(catalog_, e.family) : QStringLiteral("not a device"),
            device ? MemoryText(e.memType, e.pages) : QString(),
            faults,
        };
        for (int col = 0; col < ColumnCount; ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            if (col == ColFaults) item->setToolTip(cells[col]);
            if (col == ColBus) item->setToolTip(BusTip(e, ports));
            if (!device || (col == ColFaults && !e.faults.empty())) item->setForeground(QColor(176, 0, 0));
            if (e.onBus && col == ColWhere) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            DeviceTable->setItem(row, col, item);
        }
        if (e.path == keep) select = row;
    }
    DeviceTable->resizeColumnsToContents();
    DeviceTable->setUpdatesEnabled(true);
    if (select >= 0) DeviceTable->selectRow(select);
    SelectionChanged();
    Q_EMIT Listed();
}

int TBenchForm::RowOf(const std::string& name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<int>(i);
    return -1;
}

const BenchEntry* TBenchForm::Selected() const {
    const QList<QTableWidgetSelectionRange> ranges = DeviceTable->selectedRanges();
    if (ranges.isEmpty()) return nullptr;
    const int row = ranges.first().topRow();
    if (row < 0 || row >= static_cast<int>(entries_.size())) return nullptr;
    return &entries_[static_cast<size_t>(row)];
}

void TBenchForm::SelectionChanged() {
    const BenchEntry* e = Selected();
    const bool device = e && e->error.empty();
    PlugButton->setEnabled(e && !e->onBus);
    PullButton->setEnabled(e && e->onBus);
    DeleteButton->setEnabled(e && !e->onBus);
    PagesButton->setEnabled(device && e->pages > 0);
}

void TBenchForm::Report(const BenchResult& result, const char* what) {
    // The list shows the outcome either way: a refusal may have been caused
    // by a change made elsewhere a moment ago.
    Refresh();
    if (!result.ok) {
        op_.MessageBeep(BeepKind::Exclamation);
        op_.WarningBox(result.message.empty() ? std::string(what) + " failed." : result.message, kTitle);
    }
}

QString TBenchForm::BusText(const BenchEntry& e) const {
    if (e.bus == kSharedBus) return QStringLiteral("shared");
    const QString port = PortOfBus(e.bus);
    if (!port.isEmpty()) return QStringLiteral("port ") + port;
    // Off the bus: the folder it waits in, spare/ unless a hand chose another.
    const QString folder = QDir(Q(folder_)).relativeFilePath(QFileInfo(Q(e.path)).path());
    return folder.isEmpty() || folder == QLatin1String(".") ? QStringLiteral("bench folder") : folder;
}

QString TBenchForm::BusTip(const BenchEntry& e, const std::vector<BenchPort>& ports) const {
    if (e.bus == kSharedBus) return QStringLiteral("bus/: the shared bus, %1").arg(SharedBusPorts(ports));
    const QString port = PortOfBus(e.bus);
    if (!port.isEmpty()) return QStringLiteral("%1/: the bus of port %2 alone").arg(Q(e.bus), port);
    return QStringLiteral("%1/: off every bus").arg(BusText(e));
}

std::vector<TBenchForm::PlugChoice> TBenchForm::PlugChoices() const {
    const std::vector<BenchPort> ports = bench_.Ports();
    std::vector<PlugChoice> choices;
    choices.push_back({QStringLiteral("Shared bus (bus/): %1").arg(SharedBusPorts(ports)).toStdString(),
                       kSharedBus, std::nullopt});
    for (const BenchPort& p : ports)
        if (p.bus != kSharedBus)
            choices.push_back(
                {QStringLiteral("Port %1:%2 (%3/)").arg(p.type).arg(p.num).arg(Q(p.bus)).toStdString(), p.bus,
                 p});
    return choices;
}

void TBenchForm::PlugSelected() {
    const BenchEntry* e = Selected();
    if (!e) return;
    const BenchEntry entry = *e;
    const std::vector<PlugChoice> choices = PlugChoices();
    // One bus for every port: nothing to ask.
    if (choices.size() == 1) {
        Report(bench_.Plug(entry.path), "Plug");
        return;
    }
    std::vector<std::string> labels;
    size_t preselected = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        labels.push_back(choices[i].label);
        if (choices[i].bus == lastPlugBus_) preselected = i;
    }
    const std::string question = "Plug " + entry.name +
                                 " into which bus?\n\nA port with a bus of its own meets only the devices "
                                 "plugged into it.";
    const std::optional<size_t> answer = op_.ChoiceBox(question, kTitle, labels, preselected);
    if (!answer || *answer >= choices.size()) return;
    const PlugChoice& choice = choices[*answer];
    lastPlugBus_ = choice.bus;
    Report(choice.port ? bench_.PlugPort(entry.path, choice.port->type, choice.port->num)
                       : bench_.Plug(entry.path),
           "Plug");
}

void TBenchForm::PullSelected() {
    if (const BenchEntry* e = Selected()) {
        const std::string path = e->path;
        Report(bench_.Pull(path), "Pull");
    }
}

void TBenchForm::DeleteSelected() {
    const BenchEntry* e = Selected();
    if (!e) return;
    const std::string path = e->path;
    const QString question = QStringLiteral("Delete the device file %1 (ROM %2)? It cannot be brought back.")
                                 .arg(Q(e->name), e->rom.empty() ? QStringLiteral("unknown") : Q(e->rom));
    if (!AskDelete(question)) return;
    Report(bench_.Delete(path), "Delete");
}

void TBenchForm::ShowPagesOfSelected() {
    const BenchEntry* e = Selected();
    if (!e || !e->error.empty()) return;
    const BenchEntry entry = *e;
    const auto memory = bench_.Pages(entry.path, entry.pages);
    if (!memory) {
        Report({false, entry.name + " can no longer be read."}, "Show pages");
        return;
    }
    PagesView = new TPagesView(entry, *memory, this);
    PagesView->move(frameGeometry().topLeft() + QPoint(40, 40));
    PagesView->show();
}

void TBenchForm::NewDevice() {
    TNewDeviceDialog dialog(bench_, catalog_);
    const std::optional<NewDeviceChoice> choice = AskNewDevice(dialog);
    if (!choice) return;
    Report(bench_.Create(choice->rom, choice->onBus), "New blank device");
    const int row = RowOf([&] {
        for (const BenchEntry& e : entries_)
            if (e.rom == choice->rom) return e.name;
        return std::string();
    }());
    if (row >= 0) DeviceTable->selectRow(row);
}

void TBenchForm::OpenFolder() {
    // Without a file manager the desktop says so only on standard error:
    // the operator gets the folder's path to go to by other means.
    if (OpenFolderWith(Q(folder_))) return;
    op_.InformationBox("No file manager could open the bench folder. It is:\n\n" + folder_, kTitle);
}

void TBenchForm::PlaceBeside(QWidget& main) {
    const QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = main.frameGeometry();
    // The frame the window manager adds around this window, as the main
    // window has it.
    const int frameWidth = frame.width() - main.width();
    const int frameHeight = frame.height() - main.height();
    const int gap = 8;
    // No wider or taller than the screen leaves beside the main window.
    const int room = std::max(area.width() - frame.width() - gap, 360);
    resize(std::min(width(), room - frameWidth), std::min(height(), area.height() - frameHeight));
    const int total = frame.width() + gap + width() + frameWidth;
    const bool fitsRight = frame.right() + gap + width() + frameWidth <= area.right();
    const bool fitsLeft = frame.left() - gap - width() - frameWidth >= area.left();
    if (!fitsRight && !fitsLeft && total <= area.width()) {
        // Side by side fit only with the main window moved: both go to the
        // middle of the screen, the main window on the left.
        const int left = area.left() + (area.width() - total) / 2;
        main.move(left,
                  std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
        frame = main.frameGeometry();
    }
    QPoint place(frame.right() + 1 + gap, frame.top());
    if (!fitsRight && fitsLeft) place.setX(frame.left() - gap - width() - frameWidth);
    place.setX(
        std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - width() - frameWidth)));
    place.setY(
        std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height() - frameHeight)));
    move(place);
}
