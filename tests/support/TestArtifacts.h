#pragma once

#include "GcodeCore/PrintJob.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JobFactory.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace stratavue::test {

// More than one colour among pixels a few apart: something was drawn.
bool hasDrawing(const QImage& picture);

// Saves the picture among the test artefacts as <area>/<name>.png, for people to look at.
void keepPicture(const QImage& picture, const QString& area, const QString& name);

} // namespace stratavue::test
