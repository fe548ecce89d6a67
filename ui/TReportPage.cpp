/*
 * Shows the figures of a production report as totals, painted charts and two tables inside one
 * scrolling page. TReportPage::Show takes the figures over, fills the labels and tables from them
 * and gives the charts a pointer to its own copy. TReportCharts uses a single routine, Draw, both
 * to measure and to paint: called without a painter it gives the height to reserve, called from
 * paintEvent it draws the same layout. Show therefore has to run for new figures before the
 * charts' height is right.
 */
#include "ui/TReportPage.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The web page's colours, so a reader who has seen one knows the other.
struct Kind {
    QColor color;
    const char* words;
    // A pointer to member, so that the legend and the stacked bars can walk one table and read the
    // matching count from whichever ReportCounts they are given.
    int64_t ReportCounts::*count;
};
// The order is the order of stacking, from the base line upwards or from the left. Draw also picks
// colours by position: 0 for a job's line, 2 for failures, 3 for refusals. Moving an entry means
// changing those too.
const Kind kKinds[] = {{QColor(0x2e, 0x7d, 0x32), "verified", &ReportCounts::verified},
                       {QColor(0x8b, 0xc3, 0x4a), "written", &ReportCounts::written},
                       {QColor(0xc6, 0x28, 0x28), "failed", &ReportCounts::failed},
                       {QColor(0xf9, 0xa8, 0x25), "refused", &ReportCounts::refused},
                       {QColor(0x9e, 0x9e, 0x9e), "other", &ReportCounts::other}};

// Rounds an axis up to 1, 2 or 5 times a power of ten: for 37 it tries 1, 2, 5, 10, 20 and stops
// at 50. The result is at least 1, even for 0, so callers can divide by it.
int64_t NiceTop(int64_t largest) {
    for (int64_t step = 1;; step *= 10)
        for (int64_t m : {1, 2, 5})
            if (m * step >= largest) return std::max<int64_t>(m * step, 1);
}

constexpr int kMargin = 8;
constexpr int kPlot = 180;

}  // namespace

TReportCharts::TReportCharts(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(480);
}

// Only the pointer is kept: the figures must stay alive and in place until the next Show. The
// height is fixed here to what Draw measures, which lets the scroll area know how far to scroll;
// null or empty figures give a height of 0 and the charts vanish.
void TReportCharts::Show(const ReportFigures* figures) {
    figures_ = figures;
    updateGeometry();
    setFixedHeight(Draw(nullptr));
    update();
}

QSize TReportCharts::sizeHint() const {
    return {760, Draw(nullptr)};
}

void TReportCharts::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    Draw(&painter);
}

// Every step of y has to be taken whether or not p is set, and only the painting itself may depend
// on p; otherwise the measured height and the painted one drift apart and the last charts are cut
// off or leave a gap.
int TReportCharts::Draw(QPainter* p) const {
    if (!figures_ || figures_->totals.Rows() == 0) return 0;
    const ReportFigures& f = *figures_;
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    // The width shapes bars and labels but none of the steps of y, so the height measured in Show
    // still holds after the window is resized. The floor of 480 equals the minimum width set in
    // the constructor.
    const int width = std::max(this->width(), 480) - 2 * kMargin;
    const QColor text = palette().color(QPalette::Text), grid = palette().color(QPalette::Mid);
    int y = kMargin;

    auto heading = [&](const QString& words) {
        if (p) {
            QFont bold = font();
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(text);
            p->drawText(kMargin, y + metrics.ascent(), words);
            p->setFont(font());
        }
        // The captured y moves on, so the next block starts below the heading; legend does the
        // same.
        y += line + 6;
    };
    auto legend = [&] {
        int x = kMargin;
        for (const Kind& k : kKinds) {
            if (p) {
                p->fillRect(x, y + (line - 10) / 2, 10, 10, k.color);
                p->setPen(text);
                p->drawText(x + 14, y + metrics.ascent(), QString::fromLatin1(k.words));
            }
            x += 14 + metrics.horizontalAdvance(QString::fromLatin1(k.words)) + 16;
        }
        y += line + 4;
    };
    // Draws one bar made of a piece per kind, perUnit pixels for each row. Upwards, x is the left
    // edge, bottom the base line and w the bar's width. Sideways, the piece grows to the right
    // from x, bottom is the bar's upper edge and w its height. With 3 verified and 1 failed at 10
    // pixels each, the pieces cover 0 to 30 and 30 to 40.
    auto stacked = [&](const ReportCounts& c, double x, double bottom, double w, double perUnit,
                       bool upwards) {
        double at = 0;
        for (const Kind& k : kKinds) {
            const double v = static_cast<double>(c.*k.count) * perUnit;
            if (v <= 0) continue;
            if (p) {
                const QRectF r = upwards ? QRectF(x, bottom - at - v, w, v) : QRectF(x + at, bottom, v, w);
                p->fillRect(r, k.color);
            }
            at += v;
        }
    };

    // Devices per hour.
    heading(QStringLiteral("Devices per hour"));
    legend();
    y += line / 2;  // room for the top line's number
    {
        const int axis = metrics.horizontalAdvance(QStringLiteral("00000")) + 6;
        const int n = static_cast<int>(f.hours.size());
        // The hours share the room left of the axis numbers' column, but a bar's slot stops at 48
        // pixels so that a short run is not drawn as huge blocks: in 600 pixels, 24 hours get 25
        // each, while 6 hours get 48 and not 100.
        const double slot = std::min(48.0, static_cast<double>(width - axis) / std::max(n, 1));
        int64_t largest = 0;
        for (const ReportHour& h : f.hours) largest = std::max(largest, h.counts.Rows());
        const int64_t top = NiceTop(largest);
        const double perUnit = static_cast<double>(kPlot) / static_cast<double>(top);
        const double bottom = y + kPlot;
        if (p) {
            p->setPen(grid);
            for (int64_t v : {int64_t{0}, top / 2, top}) {
                // The middle line appears only where half the top is a whole number: a top of 20
                // is marked 0, 10 and 20, a top of 5 only 0 and 5.
                if (v == top / 2 && top % 2 != 0) continue;
                const double gy = bottom - static_cast<double>(v) * perUnit;
                p->drawLine(QPointF(kMargin + axis, gy), QPointF(kMargin + axis + slot * n, gy));
                p->setPen(text);
                p->drawText(QRectF(kMargin, gy - line / 2.0, axis - 6, line),
                            Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
                p->setPen(grid);
            }
        }
        const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00")) + 4;
        // Labels are thinned out when they are wider than a slot: with labels of 38 pixels and
        // slots of 25, 38 / 25 rounds up to 2 and every second hour is named.
        const int every = std::max(1, static_cast<int>(std::ceil(labelWidth / std::max(slot, 1.0))));
        for (int i = 0; i < n; ++i) {
            const ReportHour& h = f.hours[static_cast<size_t>(i)];
            const double x = kMargin + axis + i * slot;
            stacked(h.counts, x + 2, bottom, std::max(1.0, slot - 4), perUnit, true);
            if (p && i % every == 0) {
                p->setPen(text);
                // Takes the last five characters of the label, where the time of day stands. The
                // size test matters: on a shorter label the subtraction would wrap round and
                // substr would throw.
                p->drawText(QRectF(x + slot / 2 - labelWidth / 2.0, bottom + 2, labelWidth, line),
                            Qt::AlignCenter, Q(h.label.substr(h.label.size() >= 5 ? h.label.size() - 5 : 0)));
            }
        }
        if (p && n > 0) {
            p->setPen(text);
            p->drawText(QPointF(kMargin + axis, bottom + 2 + line + metrics.ascent()),
                        Q(f.hours.front().label.substr(0, 10)));
        }
        // Two text lines lie under the plot, the hours and then the first label's opening ten
        // characters, and the rest is spacing.
        y += kPlot + 2 * line + 16;
    }

    // Failures and refusals by reason.
    heading(QStringLiteral("Failures and refusals by reason"));
    if (f.reasons.empty()) {
        if (p) p->drawText(kMargin, y + metrics.ascent(), QStringLiteral("No device failed or was refused."));
        y += line + 12;
    } else {
        const int labelWidth = width * 55 / 100;
        const int barWidth = width - labelWidth - metrics.horizontalAdvance(QStringLiteral("000000")) - 12;
        // The first reason sets the scale, so the list has to arrive with the largest count first;
        // a larger one further down would run past barWidth into the room kept for the number.
        const int64_t largest = f.reasons.front().devices;
        for (const ReportReason& r : f.reasons) {
            const QString words =
                Q(r.result + ": " + (r.reason.empty() ? std::string("(no reason given)") : r.reason));
            // With 200 pixels for a largest count of 8, 2 devices get 50. The floor of 1 keeps a
            // rare reason visible beside a very common one.
            const double w = std::max(1.0, static_cast<double>(barWidth) * static_cast<double>(r.devices) /
                                               static_cast<double>(std::max<int64_t>(largest, 1)));
            if (p) {
                p->setPen(text);
                p->drawText(QRect(kMargin, y, labelWidth - 8, line), Qt::AlignRight | Qt::AlignVCenter,
                            metrics.elidedText(words, Qt::ElideMiddle, labelWidth - 8));
                p->fillRect(QRectF(kMargin + labelWidth, y + 3, w, line - 6),
                            r.result == "refused" ? kKinds[3].color : kKinds[2].color);
                p->drawText(QPointF(kMargin + labelWidth + w + 6, y + metrics.ascent()),
                            QString::number(r.devices));
            }
            y += line + 4;
        }
        y += 8;
    }

    // By station and port.
    heading(QStringLiteral("By station and port"));
    {
        const int labelWidth = width * 35 / 100;
        const int barWidth =
            width - labelWidth - metrics.horizontalAdvance(QStringLiteral("copies 00000, failed 00000")) - 16;
        int64_t largest = 0;
        for (const ReportPlace& pl : f.places) largest = std::max(largest, pl.counts.Rows());
        // Unlike the reasons, places are searched for their largest count, so their order is free.
        // The floors of 40 and 1 keep the scale positive when the caption leaves little room or
        // there is nothing to count.
        const double perUnit =
            static_cast<double>(std::max(barWidth, 40)) / static_cast<double>(std::max<int64_t>(largest, 1));
        for (const ReportPlace& pl : f.places) {
            const QString name =
                Q((pl.station.empty() ? std::string("(none)") : pl.station) + "  " + pl.port);
            if (p) {
                p->setPen(text);
                p->drawText(QRect(kMargin, y, labelWidth - 8, line), Qt::AlignRight | Qt::AlignVCenter,
                            metrics.elidedText(name, Qt::ElideMiddle, labelWidth - 8));
            }
            stacked(pl.counts, kMargin + labelWidth, y + 3, line - 6, perUnit, false);
            if (p) {
                p->setPen(text);
                p->drawText(
                    QPointF(kMargin + labelWidth + static_cast<double>(pl.counts.Rows()) * perUnit + 6,
                            y + metrics.ascent()),
                    QStringLiteral("copies %1, failed %2").arg(pl.counts.Copies()).arg(pl.counts.failed));
            }
            y += line + 4;
        }
        y += 8;
    }

    // Each job made against its target.
    for (const ReportJob& j : f.jobs) {
        heading(Q("Job " + j.name + ": " + std::to_string(j.devicesVerified) + " made" +
                  (j.target ? " of " + std::to_string(*j.target) : std::string())));
        // Room for the upper half of the top number, which is centred on the plot's upper edge.
        y += line / 2;
        const int plot = 120, axis = metrics.horizontalAdvance(QStringLiteral("00000")) + 6;
        const int n = static_cast<int>(j.progress.size());
        const double slot = std::min(48.0, static_cast<double>(width - axis) / std::max(n, 1));
        // The last hour's figure serves as the highest, which holds because made is a running
        // total. The target joins in below, so its dashed line stays inside the plot: 37 made of
        // 80 gives a top of 100.
        const int64_t made = j.progress.empty() ? 0 : j.progress.back().made;
        const int64_t top = NiceTop(std::max(made, j.target.value_or(0)));
        const double perUnit = static_cast<double>(plot) / static_cast<double>(top);
        const double bottom = y + plot, left = kMargin + axis;
        if (p) {
            p->setPen(grid);
            p->drawLine(QPointF(left, bottom), QPointF(left + slot * n, bottom));
            p->setPen(text);
            p->drawText(QRectF(kMargin, bottom - plot - line / 2.0, axis - 6, line),
                        Qt::AlignRight | Qt::AlignVCenter, QString::number(top));
            p->drawText(QRectF(kMargin, bottom - line / 2.0, axis - 6, line),
                        Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
            if (j.target) {
                QPen dashed(QColor(0x15, 0x65, 0xc0), 1.5, Qt::DashLine);
                p->setPen(dashed);
                const double ty = bottom - static_cast<double>(*j.target) * perUnit;
                p->drawLine(QPointF(left, ty), QPointF(left + slot * n, ty));
            }
            QPolygonF points;
            // The line starts at zero, and each hour's point sits at the end of its slot, when
            // that hour's work is done: with slots of 48, three hours give points at 48, 96 and
            // 144.
            points << QPointF(left, bottom);
            for (int i = 0; i < n; ++i)
                points << QPointF(
                    left + (i + 1) * slot,
                    bottom - static_cast<double>(j.progress[static_cast<size_t>(i)].made) * perUnit);
            p->setPen(QPen(kKinds[0].color, 2));
            p->drawPolyline(points);
            p->setBrush(kKinds[0].color);
            // Starts at 1 because point 0 is the origin, not an hour.
            for (int i = 1; i < points.size(); ++i) p->drawEllipse(points[i], 3, 3);
            p->setBrush(Qt::NoBrush);
            p->setPen(text);
            if (n > 0) {
                auto hour = [](const std::string& label) {
                    return Q(label.substr(label.size() >= 5 ? label.size() - 5 : 0));
                };
                p->drawText(QPointF(left, bottom + 2 + metrics.ascent()), hour(j.from));
                const QString end = hour(j.progress.back().label);
                p->drawText(
                    QPointF(left + slot * n - metrics.horizontalAdvance(end), bottom + 2 + metrics.ascent()),
                    end);
            }
        }
        y += plot + line + 12;
    }
    // y stands just below the last block; the margin matches the one it began with.
    return y + kMargin;
}

TReportPage::TReportPage(QWidget* parent) : QScrollArea(parent) {
    auto* inside = new QWidget(this);
    auto* layout = new QVBoxLayout(inside);
    Title = new QLabel(inside);
    QFont big = Title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    Title->setFont(big);
    // The title carries text from the filters. Left to itself a QLabel guesses the format, and
    // text that looks like markup would be rendered instead of shown.
    Title->setTextFormat(Qt::PlainText);
    layout->addWidget(Title);
    totalsGrid_ = new QGridLayout();
    // The order has to match values[] in Show, which pairs the two by position, and "Unfinished"
    // has to stay last, since Show hides the last pair by its place.
    const char* names[] = {"Copies",
                           "Yield (verified devices / devices touched)",
                           "Devices touched",
                           "Devices verified",
                           "Verified",
                           "Written, not read back",
                           "Failed",
                           "Refused",
                           "Rows",
                           "Unfinished"};
    int i = 0;
    for (const char* name : names) {
        auto* words = new QLabel(QString::fromLatin1(name), inside);
        auto* value = new QLabel(inside);
        QFont strong = value->font();
        strong.setBold(true);
        value->setFont(strong);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Two totals to a row, each taking a column for the words and one for the value: total 3
        // lands in row 1, columns 2 and 3. Column 4 holds nothing and takes the spare width, which
        // keeps values beside their words.
        totalsGrid_->addWidget(words, i / 2, (i % 2) * 2);
        totalsGrid_->addWidget(value, i / 2, (i % 2) * 2 + 1);
        Totals.emplace_back(words, value);
        ++i;
    }
    totalsGrid_->setColumnStretch(4, 1);
    totalsGrid_->setHorizontalSpacing(16);
    layout->addLayout(totalsGrid_);
    Charts = new TReportCharts(inside);
    layout->addWidget(Charts);
    // Adds a bold title and an empty table below it; the number of headings fixes the number of
    // columns, which the loops in Show repeat as 6 and 7.
    auto table = [&](const QString& title, const QStringList& heads) {
        auto* label = new QLabel(title, inside);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        layout->addWidget(label);
        auto* t = new QTableWidget(0, static_cast<int>(heads.size()), inside);
        t->setHorizontalHeaderLabels(heads);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setStretchLastSection(true);
        t->setMinimumHeight(140);
        layout->addWidget(t);
        return t;
    };
    Images = table(QStringLiteral("Images used"),
                   {QStringLiteral("Image"), QStringLiteral("Fingerprint"), QStringLiteral("Master ROM"),
                    QStringLiteral("Copies"), QStringLiteral("Failed"), QStringLiteral("Rows")});
    Failures = table(
        QStringLiteral("Devices that failed"),
        {QStringLiteral("Time"), QStringLiteral("ROM"), QStringLiteral("Result"), QStringLiteral("Reason"),
         QStringLiteral("Station"), QStringLiteral("Port"), QStringLiteral("Since")});
    layout->addStretch(1);
    setWidget(inside);
    setWidgetResizable(true);
}

// The figures are moved into the member before anything is shown, because the charts hold its
// address and Figures hands out the same object for the web page. Nothing may keep using a local
// copy instead.
void TReportPage::Show(ReportFigures figures) {
    figures_ = std::move(figures);
    const ReportFigures& f = figures_;
    Title->setText(f.totals.Rows() == 0
                       ? Q("Production report: " + f.title + ": the record holds no device for it.")
                       : Q("Production report: " + f.title));
    const std::string values[] = {std::to_string(f.totals.Copies()), YieldText(f),
                                  std::to_string(f.devicesTouched),  std::to_string(f.devicesVerified),
                                  std::to_string(f.totals.verified), std::to_string(f.totals.written),
                                  std::to_string(f.totals.failed),   std::to_string(f.totals.refused),
                                  std::to_string(f.totals.Rows()),   std::to_string(f.unfinished)};
    // One index serves both lists, so values[] needs an entry for every pair in Totals. Of the ten
    // pairs only i = 9 fails i + 1 < 10, which leaves its visibility to f.unfinished.
    for (size_t i = 0; i < Totals.size(); ++i) {
        Totals[i].second->setText(Q(values[i]));
        // Unfinished rows are rare: shown only when there are some.
        const bool shown = i + 1 < Totals.size() || f.unfinished > 0;
        Totals[i].first->setVisible(shown);
        Totals[i].second->setVisible(shown);
    }
    // The address is the same at every call, but the call is still needed: it measures the new
    // height and asks for a repaint.
    Charts->Show(&figures_);
    Images->setRowCount(static_cast<int>(f.images.size()));
    for (int r = 0; r < Images->rowCount(); ++r) {
        const ReportImage& i = f.images[static_cast<size_t>(r)];
        const std::string cells[] = {i.name,
                                     i.fingerprint,
                                     i.sourceRom.empty() ? "-" : i.sourceRom,
                                     std::to_string(i.counts.Copies()),
                                     std::to_string(i.counts.failed),
                                     std::to_string(i.counts.Rows())};
        // The table owns its items and deletes the one it replaces, so showing new figures over
        // old ones leaks nothing.
        for (int c = 0; c < 6; ++c) Images->setItem(r, c, new QTableWidgetItem(Q(cells[c])));
    }
    Failures->setRowCount(static_cast<int>(f.failures.size()));
    for (int r = 0; r < Failures->rowCount(); ++r) {
        const ReportFailure& x = f.failures[static_cast<size_t>(r)];
        const std::string cells[] = {
            x.time, x.rom, x.result, x.reason, x.station, x.port, x.verifiedSince ? "verified since" : ""};
        for (int c = 0; c < 7; ++c) Failures->setItem(r, c, new QTableWidgetItem(Q(cells[c])));
    }
    // Done after filling, since the widths are taken from the cells' contents.
    Images->resizeColumnsToContents();
    Failures->resizeColumnsToContents();
}
