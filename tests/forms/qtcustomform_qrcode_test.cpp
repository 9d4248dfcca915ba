/*
 * Checks the pixel size and the corner pattern of generated QR pixmaps, and that a text or scale
 * which yields no symbol leaves the pixmap null.
 */
#include "forms/qtcustomform.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// The side is scale times the module width, at least version 2 (25 modules); the finder
// pattern's corner is black and the separator after it white.
TEST(QrPixmap, SquareOfScaledModules)
{
    struct Row {
        const char *text;
        unsigned scale;
    };
    const Row rows[] = {{"abc", 4}, {"abc", 1}, {"a longer text that needs a larger symbol 1234567890", 3},
                        {"中文", 2}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        QPixmap pixmap;
        QtCustomForm::makeQrPixmap(QString::fromUtf8(row.text), pixmap, row.scale);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.width(), pixmap.height());
        EXPECT_EQ(pixmap.width() % int(row.scale), 0);
        const int modules = pixmap.width() / int(row.scale);
        EXPECT_GE(modules, 25);
        // A symbol of version v has 17 + 4v modules a side, so 25 is version 2 and 29 version 3.
        EXPECT_EQ((modules - 17) % 4, 0);
        const QImage image = pixmap.toImage();
        const int s = int(row.scale);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
        // The middle of module 7, the white ring around the finder; the next line takes the last
        // pixel of module 6, the finder's opposite corner.
        EXPECT_EQ(image.pixelColor(s * 7 + s / 2, s / 2), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(s * 6 + s - 1, s * 6 + s - 1), QColor(Qt::black));
    }
    QPixmap three;
    QtCustomForm::makeQrPixmap(QStringLiteral("abc"), three, 4);
    EXPECT_EQ(three.width(), 4 * 25);
}

TEST(QrPixmap, TextTheEncoderRefusesLeavesThePixmap)
{
    QPixmap pixmap;
    QtCustomForm::makeQrPixmap(QString(), pixmap, 4);
    EXPECT_TRUE(pixmap.isNull());
    // The largest QR symbol holds 2953 bytes, so 4000 cannot fit.
    QtCustomForm::makeQrPixmap(QString(4000, QLatin1Char('x')), pixmap, 4);
    EXPECT_TRUE(pixmap.isNull());
    QtCustomForm::makeQrPixmap(QStringLiteral("abc"), pixmap, 0);
    EXPECT_TRUE(pixmap.isNull());
}

} // namespace
