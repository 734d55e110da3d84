// The song lines of the background music, stored after the image data in the built-in list.
#include "data/builtin_data.h"

namespace data {

// Filled in with the three songs; each song ends with the line "MUSIKENDE".
const char* const kSongItems[] = {""};
const int kSongItemCount = 0;

}  // namespace data
