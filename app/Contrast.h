#pragma once

// The contrast measures live with the widgets, which draw the focus ring by them too.
#include "platform/widgets/Contrast.h"
