// The program's built-in data list: image items first, then the song lines, read strictly in order.
#pragma once

#include <string_view>

namespace data {

// Items of the image data (helicopter camouflage pixels stored as 4); an empty item is "".
extern const char* const kImageItems[];
extern const int kImageItemCount;
// The song lines that follow the image data.
extern const char* const kSongItems[];
extern const int kSongItemCount;

// Reads the list in order, continuing where the previous read stopped.
std::string_view NextDataItem();  // the next item as text
double NextDataNumber();          // the next item as a number (empty reads as 0)
// Puts the reading position back to the start of the list (start-up and tests).
void RestoreData();
// How many items have been read since the start or the last RestoreData.
int DataPosition();
// A read past the end of the list, or a non-numeric item read as a number, is reported as a
// failure of "READ" (platform::ReportFailure); the read then gives "" or 0.

}  // namespace data
