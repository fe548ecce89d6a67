// Small widgets the windows need that Qt does not have as such.
#pragma once

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QRegion>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <string>

// Core texts are UTF-8 and break lines with "\r" (grid cells) or with the
// driver's LF CR pairs (port messages); Qt breaks lines with "\n" alone.
QString DisplayText(const std::string& text);

// A raised panel with its caption centred, '&' marking the accelerator
// letter the way the caption is written.
class CaptionPanel : public QFrame {
public:
    CaptionPanel(const QString& caption, QWidget* parent);
    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

// A panel framed by a lowered outer and a raised inner bevel.
class BevelPanel : public QFrame {
public:
    explicit BevelPanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A spin box changed by its arrows only: the number cannot be typed.
class ArrowSpin : public QSpinBox {
public:
    explicit ArrowSpin(QWidget* parent);
};

// Arial at a size in pixels, as the windows were designed, or the nearest
// sans serif font installed.
QFont ArialPx(int pixels, bool bold = false, bool italic = false);
// The windows' sans serif font: Arial or an installed family like it.
QFont SansFont();
// Fixedsys at a size in pixels where it is installed (Windows), else the
// system's fixed-pitch font, as Windows itself falls back.
QFont FixedPx(int pixels);
// The grid's font at a point size (1 and up), made once per size.
const QFont& GridFont(int pointSize, bool bold);

// A page number of the Setup tab: 0 to 255, at most three characters. A
// typed number takes effect when editing ends; the arrows act at once.
class PageSpin : public QSpinBox {
public:
    explicit PageSpin(QWidget* parent);

protected:
    // Any text of up to three characters may stand while it is typed; when
    // editing ends a number beyond the bounds counts as the nearer bound,
    // and a text that is not a whole number counts as 0.
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
};

// A label in a row of its own that a layout sizes as it would size the
// label. A label whose text changes has its parent's layout lay out again;
// a text that changes at every step would have the whole page laid out at
// every step, where here only the label repaints. For a single line of
// text, whose height the text does not change.
class LabelRow : public QWidget {
public:
    explicit LabelRow(QLabel* label, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* label_;
};

// Gives every row of a list the same fixed height.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int rowHeight, QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int rowHeight_;
};

// The bar of a copy's progress, moved at every step. QProgressBar repaints
// itself whole at once for each new value, and the style's whole bar (its
// antialiased frame, the bar and the text) was most of what a step of the
// window cost: a step repaints where the end of the bar and the text moved,
// as Qt repaints any part of a widget, and the rest stays as it is.
class StepBar : public QProgressBar {
public:
    explicit StepBar(QWidget* parent);
    // `value` of `maximum` (at least 1), `text` on the bar; painted at once.
    void Show(int value, int maximum, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect TextRect(const QString& text);
    QRect EndRect(int value);
    void Measure();
    // Where the style puts the text and the bar, for this size: asking the
    // style measures the text each time.
    bool measured_ = false;
    QRect label_, contents_;
};
