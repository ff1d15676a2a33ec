#pragma once

#include "Stratavue/Model/DocumentScene.h"
#include "Stratavue/Player/PlayerScene.h"

namespace stratavue {

// The player's calls into a document's scene. The scene must outlive the adapter.
using DocumentPlayerScene = ForwardingPlayerScene<DocumentScene>;

} // namespace stratavue
