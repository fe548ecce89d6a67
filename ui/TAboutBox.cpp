#include "ui/TAboutBox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "DupliconVersion.h"
#include "store/Aboutun.h"
#include "ui/Pictures.h"
#include "ui/Widgets.h"

namespace {

QLabel* PanelLabel(const QString& text, QWidget* panel, int left, int top, const QFont& font) {
    auto* label = new QLabel(text, panel);
    label->setFont(font);
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

TAboutBox::TAboutBox(const std::string& programName, const std::vector<std::string>& versionRows,
                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(AboutCaption(programName)));
    setWindowIcon(::ProgramIcon());
    setFont(ArialPx(16, true));
    setFixedSize(357, 213);

    auto* panel = new BevelPanel(this);
    panel->setGeometry(8, 8, 337, 165);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setGeometry(48, 24, 33, 33);
    ProgramIcon->setPixmap(ChipPicture(33));

    ProductName = PanelLabel(QStringLiteral("Duplicon"), panel, 124, 16, ArialPx(16, true));
    Version = PanelLabel(QString::fromLatin1(AboutVersionText), panel, 156, 44, ArialPx(13, true));
    // The box's long-standing version text stays as it is, and the box holds
    // its own controls only; the version number of this build, which
    // --version prints and the package carries, is the text's tip.
    Version->setToolTip(QStringLiteral("Release " DUPLICON_VERSION));

    OvrikLabel = new QLabel(QStringLiteral("Pucklet Ovrik Driver Version: "), panel);
    OvrikLabel->setFont(ArialPx(11, false));
    OvrikLabel->setWordWrap(true);
    OvrikLabel->setGeometry(8, 108, 261, 17);

    VersionList = new QListWidget(panel);
    VersionList->setFont(ArialPx(11, false, true));
    VersionList->setItemDelegate(new FixedRowDelegate(14, VersionList));
    VersionList->setGeometry(8, 124, 321, 33);
    // Two rows fit the box; a scroll bar across would leave room for one.
    // What is cut off at the right shows in the row's tip.
    VersionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const auto& row : versionRows) {
        auto* item = new QListWidgetItem(QString::fromStdString(row), VersionList);
        item->setToolTip(item->text());
    }

    OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    QFont buttonFont(QStringLiteral("MS Sans Serif"));
    buttonFont.setPixelSize(11);
    buttonFont.setBold(true);
    OKButton->setFont(buttonFont);
    OKButton->setGeometry(143, 182, 77, 27);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::hide);
    FitVersionRows(panel);
}

void TAboutBox::FitVersionRows(QWidget* panel) {
    // The box keeps its designed size while the driver's rows fit in it; a
    // longer or a third row makes it wider and taller, so no row is cut (up
    // to the screen's width, past which the row's tip has the rest).
    int widest = 0;
    const QFontMetrics metrics(VersionList->font());
    for (int i = 0; i < VersionList->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(VersionList->item(i)->text()));
    int maxWidth = 1200;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        maxWidth = screen->availableGeometry().width() - 40;
    const int listWidth = std::min(std::max(321, widest + 12), maxWidth - 36);
    const int listHeight = std::max(33, VersionList->count() * 14 + 5);
    const int growX = listWidth - 321, growY = listHeight - 33;
    if (growX == 0 && growY == 0) return;
    setFixedSize(357 + growX, 213 + growY);
    panel->resize(337 + growX, 165 + growY);
    VersionList->resize(listWidth, listHeight);
    OvrikLabel->resize(261 + growX, 17);
    OKButton->move(143 + growX / 2, 182 + growY);
}

void TAboutBox::ShowBox() {
    show();
    raise();
    activateWindow();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OKButton->setFocus();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
