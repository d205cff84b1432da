#pragma once

class QComboBox;

namespace platform {

// Draws |box| flat: no border (the box's own background where the style draws one) and a
// flat drop-down button, its arrow on the box's background. The text, the list and the
// editor stay as the application's style draws them.
void drawFlat(QComboBox* box);

} // namespace platform
