#pragma once

// Shows a list of menu entries as a pop-up menu at a global position and answers the index of
// the chosen entry, or none when dismissed.

#include "menus_timeline.h"

#include <QPoint>

#include <optional>
#include <vector>

std::optional<int> montrerMenu(const std::vector<EntreeMenu>& entrees, QPoint global);
