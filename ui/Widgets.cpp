#include "ui/Widgets.h"

#include <qdrawutil.h>

#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <map>
#include <utility>

QString DisplayText(const std::string& text) {
    QString out = QString::fromStdString(text);
    out.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

CaptionPanel::CaptionPanel(const QString& caption, QWidget* parent) : QFrame(parent), caption_(caption) {
    // Shape and shadow one at a time: Qt 5 declares them as unrelated enums,
    // which C++20 no longer lets us or together.
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
}

void CaptionPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(),
                     static_cast<int>(Qt::AlignCenter) | static_cast<int>(Qt::TextShowMnemonic), caption_);
}

BevelPanel::BevelPanel(QWidget* parent) : QFrame(parent) {
    setContentsMargins(2, 2, 2, 2);
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    qDrawShadePanel(&painter, outer, palette(), true, 1);
    qDrawShadePanel(&painter, outer.adjusted(1, 1, -1, -1), palette(), false, 1);
}

ArrowSpin::ArrowSpin(QWidget* parent) : QSpinBox(parent) {
    lineEdit()->setReadOnly(true);
}

namespace {

bool Installed(const char* family) {
    // Listed once per run: asking for a family that is not installed has
    // the font system search for a stand-in, which on a desktop without
    // Arial took half of the start.
    static const QStringList installed =
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        QFontDatabase::families();
#else
        QFontDatabase().families();
#endif
    return installed.contains(QLatin1String(family), Qt::CaseInsensitive);
}

const QStringList& SansFamilies() {
    // Families that are installed come first, Arial where it is, and the
    // generic sans serif font last.
    static const QStringList families = [] {
        QStringList found;
        for (const char* name : {"Arial", "Liberation Sans", "Arimo", "Helvetica", "DejaVu Sans"})
            if (Installed(name)) found << QLatin1String(name);
        found << QStringLiteral("Sans Serif");
        return found;
    }();
    return families;
}

}  // namespace

QFont FixedPx(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (Installed("Fixedsys")) font.setFamilies({QStringLiteral("Fixedsys"), font.family()});
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixels);
    return font;
}

QFont SansFont() {
    QFont font;
    font.setFamilies(SansFamilies());
    font.setStyleHint(QFont::SansSerif);
    return font;
}

const QFont& GridFont(int pointSize, bool bold) {
    // The grid shows 64 labels in a handful of sizes: each font made once.
    static std::map<std::pair<int, bool>, QFont> made;
    auto it = made.find({pointSize, bold});
    if (it == made.end()) {
        QFont font = SansFont();
        font.setBold(bold);
        font.setPointSize(pointSize);
        it = made.emplace(std::make_pair(pointSize, bold), font).first;
    }
    return it->second;
}

QFont ArialPx(int pixels, bool bold, bool italic) {
    QFont font = SansFont();
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

PageSpin::PageSpin(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 255);
    lineEdit()->setMaxLength(3);
    // A typed number counts once the operator is done with it (Enter, the
    // focus leaving, an arrow step): the page rules run on "12", not on the
    // "1" typed on the way there, which they would snap to another page.
    setKeyboardTracking(false);
}

QValidator::State PageSpin::validate(QString& input, int&) const {
    return input.size() <= 3 ? QValidator::Acceptable : QValidator::Invalid;
}

int PageSpin::valueFromText(const QString& text) const {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return 0;
    return std::clamp(value, minimum(), maximum());
}

LabelRow::LabelRow(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) {
    label_->setParent(this);
}

QSize LabelRow::sizeHint() const {
    return label_->sizeHint();
}

QSize LabelRow::minimumSizeHint() const {
    return label_->minimumSizeHint();
}

void LabelRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label_->setGeometry(rect());
}

FixedRowDelegate::FixedRowDelegate(int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

QSize FixedRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight_);
    return size;
}

StepBar::StepBar(QWidget* parent) : QProgressBar(parent) {}

void StepBar::resizeEvent(QResizeEvent* event) {
    measured_ = false;
    QProgressBar::resizeEvent(event);
}

void StepBar::Measure() {
    if (measured_) return;
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    label_ = style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, this);
    contents_ = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    measured_ = true;
}

QRect StepBar::TextRect(const QString& text) {
    if (text.isEmpty()) return QRect();
    Measure();
    // A few pixels more for the glyphs' antialiased edges.
    return fontMetrics()
        .boundingRect(label_, Qt::AlignCenter | Qt::TextSingleLine, text)
        .adjusted(-3, -3, 3, 3);
}

QRect StepBar::EndRect(int value) {
    Measure();
    const int span = std::max(maximum() - minimum(), 1);
    const int x = contents_.left() +
                  static_cast<int>(static_cast<qint64>(contents_.width()) * (value - minimum()) / span);
    // The end's edge, its highlight and their antialiasing.
    return QRect(x - 6, 0, 12, height());
}

void StepBar::Show(int value, int maximum, const QString& text) {
    const int top = std::max(maximum, 1);
    value = std::clamp(value, 0, top);
    const int before = this->value();
    const QString shown = format();
    if (before == value && shown == text && this->maximum() == top && minimum() == 0) return;
    // Styles draw an empty or a full bar apart, and a new range moves it all.
    bool whole = this->maximum() != top || minimum() != 0 || before <= 0 || before >= top || value <= 0 ||
                 value >= top;
    QRegion moved;
    if (!whole) {
        if (shown != text) moved = QRegion(TextRect(shown)) + TextRect(text);
        if (before != value) moved += EndRect(before).united(EndRect(value));
    }
    // The setters repaint the whole bar, at once or later: they are made
    // quietly, and the bar is repainted where it changed.
    setUpdatesEnabled(false);
    setRange(0, top);
    setFormat(text);
    setValue(value);
    setAttribute(Qt::WA_ForceUpdatesDisabled, false);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    if (whole)
        repaint();
    else
        repaint(moved & rect());
}
