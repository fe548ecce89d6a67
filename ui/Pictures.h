// The program's pictures, drawn rather than shipped: the chip in the main
// window's top panel, the About box and the window icons.
#pragma once

#include <QIcon>
#include <QPixmap>

// A Pucklet chip seen from above: a dark body with legs on two sides and a
// pin-one mark, `size` pixels square.
QPixmap ChipPicture(int size);

// The program's icon in the sizes window managers ask for.
QIcon ProgramIcon();
