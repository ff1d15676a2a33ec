#pragma once

#include <QString>

#include <cstdint>

// The texts of the preview program. It runs on its own, without the application's table, so
// it carries the few it draws.
namespace stratavue::PreviewTexts {

// "%lld couches" with the count in place of %lld.
QString layerCount(std::int64_t count);

} // namespace stratavue::PreviewTexts
