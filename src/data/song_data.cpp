// The song lines of the background music, stored after the image data in the built-in list.
#include "data/builtin_data.h"

namespace data {

// Three songs of 13, 11 and 10 lines; each song ends with the line "MUSIKENDE".
// clang-format off
const char* const kSongItems[] = {
    // Song 1
    "T240l8n38n39n40l4n48l8n40l4n48l8n40l4n48p64p64l8n48n50",
    "l8n51n52n48n50l4n52l8n47l4n50l3n48l8n38n39",
    "l8n40l4n48l8n40l4n48l8n40l4n48p64p64l8n45n43n42l8n45",
    "l8n48l4n52l8n50l8n48l8n45l3n50l8n38n39n40l4n48",
    "l8n40l4n48l8n40l4n48p64p64l8n48n50n51n52n48n50",
    "l4n52l8n47l4n50n48p64l8n48n50n52n48n50l4n52",
    "l8n48n50n48n52n48l8n50l4n52l8n48n50n48",
    "l8n52n48n50l4n52l8n47l4n50l4n48p64l8n40l8n41l8n42",
    "l4n43l8n45l4n43l8n40l8n41l8n42l4n43l8n45l4n43l8n52",
    "l8n48l8n43l8n45l8n47l8n48l8n50l8n52l8n50l8n48l8n50",
    "l4n43p64l8n43l8n40l8n41l4n43l8n45l4n43l8n40l8n41l8n42",
    "l4n43l8n45l8n43p64l8n43l8n45l8n46l8n47l8n47p64l4n47l8n45",
    "l8n42l8n38l4n43",
    "MUSIKENDE",
    // Song 2
    "T110l6n35l16n36l3n38l16n35l8n33l16n35l2n31l6n35l16n35",
    "l6n33l16n31l3n28l16n28l6n35l16n35l2n33l6n35l16n36l3n38",
    "l16n35l8n33l16n35l2n31l6n35l16n35l6n33l16n31l3n28l16n28",
    "l6n35l16n35l2n33l6n35l16n36l3n38l16n35l8n33l16n35l2n31",
    "l6n35l16n35l6n33l16n31l3n28l16n28l6n35l16n35l2n33l6n35",
    "l16n36l3n38l16n35l8n33l16n35l2n31l6n35l16n35l6n33l16n31",
    "l3n28l16n28l6n35l16n35l2n33p64p64l5n38l5n38l5n38l6n38l16n40",
    "l6n33l16n33l6n33l16n33l2n33l6n33l16n33l6n33l16n33l2n33",
    "l6n31l16n31l6n31l16n31l2n31l5n38l5n38l5n38l6n38l16n40",
    "l6n33l16n33l6n33l16n33l2n33l6n33l16n33l6n33l16n33l2n33",
    "l6n31l16n31l6n31l16n31l2n31",
    "MUSIKENDE",
    // Song 3
    "T220MSl3n40l8n40l4n43l4n47l4n46n46l2n42l4n33l4n33",
    "l4n33n33n35n35l2n35l3n40l8n40l4n43l4n47l4n49",
    "l4n49n46n49n51n48n43n45l2n47l8n47n45",
    "l8n43n42l2n40l4n31l7n43l8n47l4n52n52n51n54",
    "l2n52l4n31l8n43l8n47l4n52l4n52n51n54l2n52l8n47",
    "l8n45n43n42l3n40l8n40l4n43n47n46n46l2n42",
    "l4n33n33n33n33n35n35l2n35l3n40l8n40l4n43",
    "l4n47n49n49n46n49n51n48n43n45l2n47l8n47n45n43n42l2n40",
    "l4n31l7n43l8n47l4n52n52n51n54l2n52l4n31l8n43",
    "l8n47l4n52n52n51n54l2n52l8n47n45n43n42",
    "MUSIKENDE",
};
// clang-format on
const int kSongItemCount = static_cast<int>(sizeof(kSongItems) / sizeof(kSongItems[0]));

}  // namespace data
