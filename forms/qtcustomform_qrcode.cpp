// QR symbols drawn as pixmaps, one square of `scale` pixels per module.
#include "forms/qtcustomform.h"

#include "forms/constants.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <qrencode.h>

using namespace forms;

// Version 2 at least, level H, 8-bit data, case-sensitive. Text the encoder refuses (too long,
// empty), or a scale of 0, leaves the pixmap as it was.
void QtCustomForm::makeQrPixmap(const QString &text, QPixmap &pixmap, unsigned scale)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode *code = QRcode_encodeString(utf8.constData(), kQrMinimumVersion, QR_ECLEVEL_H, QR_MODE_8, 1);
    if (!code)
        return;
    const int width = qMax(1, code->width);
    const int step = int(qMin<unsigned>(scale, 1u << 16));
    const int size = width * step;
    QImage image(size, size, QImage::Format_RGBA8888);
    if (image.isNull()) {
        QRcode_free(code);
        return;
    }
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(0, 0, size, size);
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int row = 0; row < code->width; ++row) {
            for (int column = 0; column < code->width; ++column) {
                if (code->data[row * code->width + column] & 1)
                    painter.drawRect(column * step, row * step, step, step);
            }
        }
    }
    pixmap = QPixmap::fromImage(image);
    QRcode_free(code);
}
