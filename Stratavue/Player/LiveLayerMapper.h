#pragma once

// The mapper of live following lives with the document's text side.
#include "Stratavue/Documents/LiveLayerMapper.h"
