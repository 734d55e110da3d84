// The option table.
#include "board/settings.h"

namespace board {

int16_t option[5] = {0, 1, 1, 1, 1};

}  // namespace board
