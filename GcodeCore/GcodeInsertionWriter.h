#pragma once

#include "GcodeCore/InsertionError.h"
#include "GcodeCore/LayerInsertion.h"
#include "GcodeCore/PrintJob.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace stratavue::GcodeInsertionWriter {

// The first source line (≥ 1) of the layer's segments, in segment order; none for an index
// outside the layers or a layer without such a line. Pure; any thread.
[[nodiscard]] std::optional<std::int64_t> insertionLine(int layer, const PrintJob& job);

// Checks the plan in its order and throws the first InsertionError met. Pure; any thread.
void validate(std::span<const LayerInsertion> insertions, const PrintJob& job);

// The source bytes with each insertion's two lines spliced in just before the first source
// line of its layer, ended like the source's first line; everything else is copied byte for
// byte. `job` must have been read from `source`. Throws InsertionError, or Cancelled once
// `stop` is requested (checked while lines are counted and between copies). Pure; any thread.
[[nodiscard]] std::vector<std::byte> apply(std::span<const LayerInsertion> insertions,
                                           std::span<const std::byte> source, const PrintJob& job,
                                           std::stop_token stop = {});

} // namespace stratavue::GcodeInsertionWriter
