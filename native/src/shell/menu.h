#pragma once

#include <string>
#include <vector>

namespace kelvor {

// One entry of a menu. Items have no keyboard accelerator.
struct MenuItem {
    std::string id; // Handed to the menu-event handler when the item is chosen.
    std::string text;
    bool enabled { true };
};

// The items of a menu, top to bottom.
struct Menu {
    std::vector<MenuItem> items;
};

}
