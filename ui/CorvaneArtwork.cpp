#include "ui/CorvaneArtwork.h"

// The resources live in a static library: initialising them keeps them linked in.
QIcon ProgramIcon() {
    Q_INIT_RESOURCE(resources);
    return QIcon(":/icons/corvane.svg");
}

QIcon BoardPicture() {
    Q_INIT_RESOURCE(resources);
    return QIcon(":/icons/corvane-board.svg");
}
