// The Production Record's Report page: the figures of the rows the filters
// keep, with the charts of the web page drawn by the window itself, so the
// two always show the same numbers.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include "record/Report.h"

class QGridLayout;
class QLabel;
class QTableWidget;

// The charts: devices per hour by result, failures by reason, copies by
// station and port, and each job made against its target.
class TReportCharts : public QWidget {
    Q_OBJECT
public:
    explicit TReportCharts(QWidget* parent = nullptr);
    void Show(const ReportFigures* figures);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Draw(QPainter* painter) const;  // the height drawn; measures only when null
    const ReportFigures* figures_ = nullptr;
};

class TReportPage : public QScrollArea {
    Q_OBJECT
public:
    explicit TReportPage(QWidget* parent = nullptr);

    void Show(ReportFigures figures);
    const ReportFigures& Figures() const { return figures_; }

    QLabel* Title = nullptr;
    // The totals as shown: "Copies" -> "6", "Yield (...)" -> "62.5 %".
    std::vector<std::pair<QLabel*, QLabel*>> Totals;
    TReportCharts* Charts = nullptr;
    QTableWidget* Images = nullptr;
    QTableWidget* Failures = nullptr;

private:
    ReportFigures figures_;
    QGridLayout* totalsGrid_ = nullptr;
};
