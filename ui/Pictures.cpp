#include "ui/Pictures.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

QPixmap ChipPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;  // drawn on a 32-unit grid

    // Legs first, so the body covers their inner ends.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(176, 176, 184));
    for (int i = 0; i < 4; ++i) {
        const qreal y = (8 + i * 5) * s;
        p.drawRect(QRectF(2 * s, y, 6 * s, 2.5 * s));
        p.drawRect(QRectF(24 * s, y, 6 * s, 2.5 * s));
    }

    p.setPen(QPen(QColor(20, 20, 24), std::max(1.0, s)));
    p.setBrush(QColor(48, 52, 60));
    p.drawRoundedRect(QRectF(6 * s, 4 * s, 20 * s, 24 * s), 2 * s, 2 * s);

    // Pin one, and a stripe of the maker's colour across the body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 220, 228));
    p.drawEllipse(QRectF(9 * s, 7 * s, 3 * s, 3 * s));
    p.setBrush(QColor(0, 160, 200));
    p.drawRect(QRectF(9 * s, 20 * s, 14 * s, 3 * s));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) icon.addPixmap(ChipPicture(size));
    return icon;
}
