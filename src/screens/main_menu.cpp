// The main menu; returns when the player chose START.
#include "screens/main_menu.h"

#include "screens/placeholder.h"

namespace screens {

// Stand-in until the menu is built: any key but Esc starts the game.
void MainMenu() { PlaceholderScreen("menu"); }

}  // namespace screens
