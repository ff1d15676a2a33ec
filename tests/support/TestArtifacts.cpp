/*
 * Tells drawn pictures from blank ones and saves pictures as PNG files.
 */
#include "tests/support/TestArtifacts.h"

#include <QDir>

#include <gtest/gtest.h>

namespace stratavue::test {

bool hasDrawing(const QImage& picture)
{
    if (picture.isNull())
        return false;
    const QRgb first = picture.pixel(0, 0);
    // Samples every fifth pixel both ways: a 12 × 12 picture is read at 0, 5 and 10, and details
    // between these go unseen.
    for (int y = 0; y < picture.height(); y += 5) {
        for (int x = 0; x < picture.width(); x += 5) {
            if (picture.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

void keepPicture(const QImage& picture, const QString& area, const QString& name)
{
    // A null picture ends only this function; the caller carries on.
    ASSERT_FALSE(picture.isNull()) << name.toStdString();
    const QDir folder(QStringLiteral(STRATAVUE_ARTIFACTS_DIR "/") + area);
    QDir().mkpath(folder.path());
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(picture.save(file)) << file.toStdString();
}

} // namespace stratavue::test
